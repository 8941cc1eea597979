<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>SlackService</name>
    <message>
        <source>@mention channel %1</source>
        <translation>@멘션 채널 %1</translation>
    </message>
    <message>
        <source>channel %1</source>
        <translation>채널 %1</translation>
    </message>
</context>
</TS>
