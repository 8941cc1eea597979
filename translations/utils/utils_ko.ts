<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>VisibleText</name>
    <message>
        <source>⟨%1 spaces⟩</source>
        <translation>⟨공백 %1개⟩</translation>
    </message>
    <message>
        <source>⋯ %1 blank lines ⋯</source>
        <translation>⋯ 빈 줄 %1개 ⋯</translation>
    </message>
    <message>
        <source>⟨%1 combining marks⟩</source>
        <translation>⟨결합 기호 %1개⟩</translation>
    </message>
    <message>
        <source>⟨%1 Cyrillic⟩</source>
        <translation>⟨%1 키릴 문자⟩</translation>
    </message>
    <message>
        <source>⟨%1 Greek⟩</source>
        <translation>⟨%1 그리스 문자⟩</translation>
    </message>
</context>
</TS>
