<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>Strings</name>
    <message>
        <source>Urgent</source>
        <translation>긴급</translation>
    </message>
    <message>
        <source>Due Soon</source>
        <translation>마감임박</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>오늘 할 일</translation>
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
        <source>Needs Review</source>
        <translation>확인 필요</translation>
    </message>
    <message>
        <source> items</source>
        <translation>개 항목</translation>
    </message>
    <message>
        <source> active</source>
        <translation>개 활성</translation>
    </message>
</context>
</TS>
