<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AutomationRecipe</name>
    <message>
        <source>Automation</source>
        <translation>자동화</translation>
    </message>
    <message>
        <source>Recorded automation</source>
        <translation>녹화한 자동화</translation>
    </message>
</context>
<context>
    <name>CycleTask</name>
    <message>
        <source>Mon</source>
        <translation>월</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>화</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>수</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>목</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>금</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>토</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>일</translation>
    </message>
    <message>
        <source>Every %1h</source>
        <translation>%1시간마다</translation>
    </message>
    <message>
        <source>Daily %1</source>
        <translation>매일 %1</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>weekly: day, time</comment>
        <translation>매주 %1 %2</translation>
    </message>
    <message>
        <source>Every %1m</source>
        <translation>%1분마다</translation>
    </message>
    <message>
        <source>Every %1h %2m</source>
        <translation>%1시간 %2분마다</translation>
    </message>
</context>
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
