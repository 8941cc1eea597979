<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ChatController</name>
    <message>
        <source>Connect Google and allow Gmail in Settings to read recent mail.</source>
        <translation>최근 메일을 보려면 설정에서 Google 계정을 연동하고 Gmail 권한을 허용해 주세요.</translation>
    </message>
    <message>
        <source>Couldn&apos;t handle the request.</source>
        <translation>요청을 처리하지 못했어요.</translation>
    </message>
    <message>
        <source>Couldn&apos;t analyze the file.</source>
        <translation>파일을 분석하지 못했어요.</translation>
    </message>
    <message>
        <source>Zarvo Alarm</source>
        <translation>Zarvo 알람</translation>
    </message>
</context>
<context>
    <name>ChatLocalAgent</name>
    <message>
        <source>Starting local agent</source>
        <translation>로컬 에이전트를 시작합니다</translation>
    </message>
</context>
</TS>
