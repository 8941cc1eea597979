<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>LinkHealth</name>
    <message>
        <source>Not connected</source>
        <translation>연결 안 됨</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>연결 중…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>연결됨</translation>
    </message>
    <message>
        <source>refused — reconnect</source>
        <translation>거부됨 — 다시 연결</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>오프라인</translation>
    </message>
    <message>
        <source>The stored token was refused. Disconnect and connect again in Settings.</source>
        <translation>저장된 토큰이 거부됐어요. 설정에서 해제한 뒤 다시 연결해 주세요.</translation>
    </message>
    <message>
        <source>Cannot reach the service. Retrying automatically.</source>
        <translation>서버에 닿지 않아요. 잠시 뒤 자동으로 다시 시도해요.</translation>
    </message>
</context>
</TS>
