<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>FileStorageService</name>
    <message>
        <source>AI chat attachment</source>
        <translation>AI 채팅 첨부</translation>
    </message>
</context>
</TS>
