<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>WorkspaceColors</name>
    <message>
        <source>Untitled</source>
        <translation>무제</translation>
    </message>
    <message>
        <source>Page %1</source>
        <translation>페이지 %1</translation>
    </message>
    <message>
        <source>Project %1</source>
        <translation>프로젝트 %1</translation>
    </message>
</context>
</TS>
