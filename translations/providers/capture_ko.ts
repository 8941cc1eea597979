<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CaptureController</name>
    <message>
        <source>Couldn&apos;t analyze the image.</source>
        <translation>이미지를 분석하지 못했어요.</translation>
    </message>
</context>
</TS>
