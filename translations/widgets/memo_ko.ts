<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>MemoPadHeader</name>
    <message>
        <source>Notes</source>
        <translation>메모</translation>
    </message>
    <message>
        <source>Refresh data from cloud</source>
        <translation>클라우드에서 최신 데이터 가져오기</translation>
    </message>
    <message>
        <source>Sign in with Google to sync</source>
        <translation>Google 로그인 후 사용할 수 있습니다</translation>
    </message>
    <message>
        <source>Cloud sync failed — sign in again</source>
        <translation>클라우드 동기화 실패 — 다시 로그인해 주세요</translation>
    </message>
</context>
</TS>
