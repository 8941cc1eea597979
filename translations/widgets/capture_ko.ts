<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ShareCommandOverlay</name>
    <message>
        <source>⏸ Waiting — type a command, then send</source>
        <translation>⏸ 대기 중 — 명령 입력 후 전송하세요</translation>
    </message>
    <message>
        <source>Extracting 1 task automatically in %1 s</source>
        <translation>%1초 후 자동으로 할일 1개 추출</translation>
    </message>
    <message>
        <source>Enter an extra command</source>
        <translation>추가 명령을 입력하세요</translation>
    </message>
    <message>
        <source>&quot;Save all dates to calendar&quot; · &quot;Pull out every task&quot; · &quot;Run with agent&quot;</source>
        <translation>&quot;날짜 전부 캘린더에 저장&quot; · &quot;할일 다 뽑아&quot; · &quot;에이전트로 실행&quot;</translation>
    </message>
    <message>
        <source>Tap to hold</source>
        <translation>탭하면 대기</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>전송</translation>
    </message>
    <message>
        <source>Type a command → send</source>
        <translation>명령 입력 후 → 전송</translation>
    </message>
    <message>
        <source>Type a command (none: handled automatically)...</source>
        <translation>명령어 입력 (없으면 자동 처리)...</translation>
    </message>
</context>
</TS>
