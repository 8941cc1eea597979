<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CalendarDays</name>
    <message>
        <source>MMM yyyy</source>
        <comment>date pattern of a month&apos;s title</comment>
        <translation>yyyy년 M월</translation>
    </message>
    <message>
        <source>MMM d</source>
        <comment>date pattern of a day&apos;s title</comment>
        <translation>M월 d일</translation>
    </message>
</context>
</TS>
