<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>RunOutcome</name>
    <message>
        <source>- Step %1: </source>
        <translation>- %1단계: </translation>
    </message>
    <message>
        <source>Failed steps:</source>
        <translation>실패한 단계:</translation>
    </message>
</context>
</TS>
