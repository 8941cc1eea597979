<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>EnrichmentController</name>
    <message>
        <source>URL analysis failed</source>
        <translation>URL 분석 실패</translation>
    </message>
</context>
</TS>
