<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>MorningBriefingOverlay</name>
    <message>
        <source>Good morning</source>
        <translation>좋은 아침이에요</translation>
    </message>
    <message>
        <source>Good afternoon</source>
        <translation>좋은 오후에요</translation>
    </message>
    <message>
        <source>Good evening</source>
        <translation>좋은 저녁이에요</translation>
    </message>
    <message>
        <source>Today&apos;s Briefing</source>
        <translation>오늘의 브리핑</translation>
    </message>
    <message>
        <source>AI is preparing your daily briefing...</source>
        <translation>AI가 오늘 일정을 정리하고 있습니다...</translation>
    </message>
    <message>
        <source>No tasks scheduled for today. Start writing!</source>
        <translation>오늘 등록된 일정이 없습니다. 메모를 작성해보세요!</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>진행 중</translation>
    </message>
    <message>
        <source>Urgent</source>
        <translation>긴급</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>일정</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>음성 중지</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>음성으로 듣기</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>확인</translation>
    </message>
</context>
</TS>
