<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AiParserService</name>
    <message>
        <source>There is no such date as %1. Which day is meant?</source>
        <translation>%1은(는) 달력에 없는 날짜예요. 어느 날인가요?</translation>
    </message>
</context>
</TS>
