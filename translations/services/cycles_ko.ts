<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CycleStore</name>
    <message>
        <source>Cycle</source>
        <translation>사이클</translation>
    </message>
</context>
<context>
    <name>CycleTexts</name>
    <message>
        <source>Daily</source>
        <translation>매일</translation>
    </message>
    <message>
        <source>Every %1 days</source>
        <translation>%1일마다</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>매주</translation>
    </message>
    <message>
        <source>Every %1 weeks</source>
        <translation>%1주마다</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <comment>weekly: how often, on which days</comment>
        <translation>%1 %2요일</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>매월</translation>
    </message>
    <message>
        <source>Every %1 months</source>
        <translation>%1개월마다</translation>
    </message>
    <message>
        <source>%1 on day %2</source>
        <comment>monthly: how often, day of the month</comment>
        <translation>%1 %2일</translation>
    </message>
    <message>
        <source>Yearly</source>
        <translation>매년</translation>
    </message>
    <message>
        <source>Every %1 years</source>
        <translation>%1년마다</translation>
    </message>
    <message>
        <source>%1 (%2 times)</source>
        <translation>%1 (%2회)</translation>
    </message>
</context>
</TS>
