<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>BriefingController</name>
    <message>
        <source>You have %1 active tasks today. Have a great day!</source>
        <translation>오늘 등록된 태스크 %1개가 있습니다. 좋은 하루 보내세요!</translation>
    </message>
</context>
</TS>
