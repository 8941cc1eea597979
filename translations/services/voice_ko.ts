<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>OpenAIRealtimeService</name>
    <message>
        <source>Couldn&apos;t get a Realtime token: %1</source>
        <translation>Realtime token 발급 실패: %1</translation>
    </message>
    <message>
        <source>WebSocket error: %1</source>
        <translation>WebSocket 오류: %1</translation>
    </message>
    <message>
        <source>Connection failed: %1</source>
        <translation>연결 실패: %1</translation>
    </message>
</context>
</TS>
