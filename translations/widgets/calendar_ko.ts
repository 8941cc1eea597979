<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AlarmDialog</name>
    <message>
        <source>Reminder</source>
        <translation>리마인더</translation>
    </message>
    <message>
        <source>Your scheduled reminder is now</source>
        <translation>예정된 알림 시간입니다</translation>
    </message>
    <message>
        <source>Zarvo AI Reminder</source>
        <translation>Zarvo AI 알림</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>확인</translation>
    </message>
</context>
</TS>
