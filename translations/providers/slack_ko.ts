<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>SlackController</name>
    <message>
        <source>Auto-added %1 task(s) from new messages — %2</source>
        <translation>새 메시지에서 할일 %1개를 자동 추가했어요 — %2</translation>
    </message>
    <message>
        <source>Couldn&apos;t pick out tasks from %1 new message(s); added them to the memo as they came — %2</source>
        <translation>새 메시지 %1개에서 할일을 골라내지 못해 받은 그대로 메모에 추가했어요 — %2</translation>
    </message>
</context>
</TS>
