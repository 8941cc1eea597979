<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>BrowserAgentDropZone</name>
    <message>
        <source>Drag a task card here and a browser agent carries it out. Up to %1 run at once; the rest wait their turn.</source>
        <translation>할일 카드를 여기로 끌어다 놓으면 브라우저 에이전트가 그 일을 실행해요. 동시에 %1개까지, 나머지는 순서대로 기다려요.</translation>
    </message>
    <message>
        <source>DROP TASK HERE</source>
        <translation>여기에 할일 놓기</translation>
    </message>
    <message>
        <source>MULTI AGENT ZONE</source>
        <translation>멀티 에이전트 존</translation>
    </message>
    <message>
        <source>Browser-Use parallel runner</source>
        <translation>브라우저 병렬 실행기</translation>
    </message>
</context>
<context>
    <name>LeftSidebar</name>
    <message>
        <source>Chats</source>
        <translation>채팅</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>북마크</translation>
    </message>
    <message>
        <source>All projects</source>
        <translation>전체 프로젝트</translation>
    </message>
    <message>
        <source>Combined view</source>
        <translation>통합 보기</translation>
    </message>
    <message>
        <source>Current project</source>
        <translation>현재 프로젝트</translation>
    </message>
    <message>
        <source>Collapse sidebar</source>
        <translation>사이드바 접기</translation>
    </message>
    <message>
        <source>Expand sidebar</source>
        <translation>사이드바 펼치기</translation>
    </message>
    <message>
        <source>Drag to resize the sidebar · double-click for its default width</source>
        <translation>드래그하여 사이드바 폭 조절 · 더블클릭으로 기본 너비 복원</translation>
    </message>
    <message>
        <source>Macros</source>
        <translation>자동화</translation>
    </message>
</context>
<context>
    <name>NarrowHomeLayout</name>
    <message>
        <source>Notes</source>
        <translation>메모</translation>
    </message>
    <message>
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>코딩</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>캘린더</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
</context>
</TS>
