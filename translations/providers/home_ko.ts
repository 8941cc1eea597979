<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>HomeController</name>
    <message>
        <source>Class · HW</source>
        <translation>수업 · 과제</translation>
    </message>
    <message>
        <source>Startup</source>
        <translation>창업 · 공모전</translation>
    </message>
    <message>
        <source>Investment</source>
        <translation>투자 · 사업</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>개인</translation>
    </message>
    <message>
        <source>General</source>
        <translation>일반</translation>
    </message>
</context>
<context>
    <name>HomeWidgetController</name>
    <message>
        <source>Urgent</source>
        <translation>긴급</translation>
    </message>
    <message>
        <source>Due soon</source>
        <translation>마감임박</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>오늘</translation>
    </message>
    <message>
        <source>Scheduled</source>
        <translation>마감 예정</translation>
    </message>
    <message>
        <source>Someday</source>
        <translation>언젠가</translation>
    </message>
    <message>
        <source>Needs review</source>
        <translation>확인필요</translation>
    </message>
    <message>
        <source>MMM d</source>
        <comment>date pattern of the widget&apos;s day</comment>
        <translation>M월 d일</translation>
    </message>
</context>
</TS>
