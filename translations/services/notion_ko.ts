<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>OAuthDesktopHelper</name>
    <message>
        <source>Notion connected</source>
        <translation>Notion 연결 완료</translation>
    </message>
    <message>
        <source>Notion is connected</source>
        <translation>Notion 연결이 완료됐어요</translation>
    </message>
    <message>
        <source>You can close this window.</source>
        <translation>이 창은 닫아도 괜찮아요.</translation>
    </message>
    <message>
        <source>Back in the Zarvo app, your token is saved.</source>
        <translation>Zarvo 앱으로 돌아가면 토큰이 저장돼 있어요.</translation>
    </message>
</context>
</TS>
