<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ProactiveController</name>
    <message>
        <source>Event</source>
        <translation>일정</translation>
    </message>
    <message>
        <source>Tomorrow (%1/%2), %3 event(s)/task(s): </source>
        <translation>내일(%1/%2) 일정/할일 %3건: </translation>
    </message>
    <message>
        <source>Today (%1/%2), %3 event(s)/task(s): </source>
        <translation>오늘(%1/%2) 일정/할일 %3건: </translation>
    </message>
    <message>
        <source>Task due soon: &quot;%1&quot; (due %2, D-%3)</source>
        <translation>마감 임박 할일: &quot;%1&quot; (마감 %2, D-%3)</translation>
    </message>
    <message>
        <source>Events overlap on %1/%2 (%3): </source>
        <translation>%1/%2 일정이 겹칩니다 (%3건): </translation>
    </message>
    <message>
        <source>Due this week: &quot;%1&quot; (D-%2). Start early?</source>
        <translation>이번 주 마감 할일: &quot;%1&quot; (D-%2). 미리 시작할까요?</translation>
    </message>
    <message>
        <source>I can&apos;t use &apos;%1&apos; here, so nothing was done.</source>
        <translation>&apos;%1&apos; 기능은 여기서 쓸 수 없어서 아무것도 하지 않았어요.</translation>
    </message>
    <message>
        <source>(no response)</source>
        <translation>(응답을 받지 못했어요)</translation>
    </message>
    <message>
        <source>Okay.</source>
        <translation>알겠어요.</translation>
    </message>
    <message>
        <source>Something went wrong.</source>
        <translation>오류가 났어요. 잠시 후 다시 시도해 주세요.</translation>
    </message>
</context>
</TS>
