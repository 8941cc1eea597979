<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>MovraController</name>
    <message>
        <source>📝 A draft is ready</source>
        <translation>📝 자동 초안이 준비됐어요</translation>
    </message>
    <message>
        <source>⏸️ Daily AI budget reached</source>
        <translation>⏸️ 오늘 AI 사용 한도 도달</translation>
    </message>
    <message>
        <source>🔔 Needs your attention</source>
        <translation>🔔 즉시 확인이 필요한 항목</translation>
    </message>
    <message>
        <source>Zarvo Movra notice</source>
        <translation>Zarvo Movra 알림</translation>
    </message>
    <message>
        <source>⚠️ Low confidence — review before use.</source>
        <translation>⚠️ 신뢰도가 낮으니 검토 후 사용하세요.</translation>
    </message>
</context>
</TS>
