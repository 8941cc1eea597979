<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>HomeController</name>
    <message>
        <source>Class · HW</source>
        <translation>수업 · 과제</translation>
    </message>
    <message>
        <source>Startup</source>
        <translation>창업 · 공모전</translation>
    </message>
    <message>
        <source>Investment</source>
        <translation>투자 · 사업</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>개인</translation>
    </message>
    <message>
        <source>General</source>
        <translation>일반</translation>
    </message>
</context>
</TS>
