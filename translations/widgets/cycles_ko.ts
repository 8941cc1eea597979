<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CycleAddEffectOverlay</name>
    <message>
        <source>Added as a recurring cycle</source>
        <translation>주기적 사이클로 등록</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>매시간</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>매일</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>매주</translation>
    </message>
    <message>
        <source>View in Cycle</source>
        <translation>사이클에서 보기</translation>
    </message>
</context>
<context>
    <name>CycleDialogs</name>
    <message>
        <source>Name</source>
        <translation>이름</translation>
    </message>
    <message>
        <source>Agent Command</source>
        <translation>에이전트 명령</translation>
    </message>
    <message>
        <source>Action Type</source>
        <translation>실행 방식</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>실행 주기</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>시간마다</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>매일</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>매주</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>커스텀</translation>
    </message>
    <message>
        <source>Every </source>
        <translation>매 </translation>
    </message>
    <message>
        <source> hour(s)</source>
        <comment>runs</comment>
        <translation> 시간마다 실행</translation>
    </message>
    <message>
        <source> hour(s)</source>
        <translation> 시간마다</translation>
    </message>
    <message>
        <source>Every day at </source>
        <translation>매일 </translation>
    </message>
    <message>
        <source>Daily at </source>
        <translation>매일 </translation>
    </message>
    <message>
        <source>At: </source>
        <translation>시간: </translation>
    </message>
    <message>
        <source> minute(s)</source>
        <translation> 분마다 실행</translation>
    </message>
    <message>
        <source>Add New Cycle</source>
        <translation>새 사이클 추가</translation>
    </message>
    <message>
        <source>e.g. Daily AI news search</source>
        <translation>예: 매일 AI 뉴스 검색</translation>
    </message>
    <message>
        <source>e.g. Search and summarize top 5 AI news today</source>
        <translation>예: 오늘의 AI 관련 최신 뉴스 5개를 검색해서 요약해줘</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Register as Cycle</source>
        <translation>사이클로 등록</translation>
    </message>
    <message>
        <source>Run this task periodically</source>
        <translation>이 할일을 주기적으로 실행합니다</translation>
    </message>
    <message>
        <source>e.g. Daily market research</source>
        <translation>예: 매일 시장 동향 검색</translation>
    </message>
    <message>
        <source>Command for agent</source>
        <translation>에이전트가 실행할 명령</translation>
    </message>
    <message>
        <source>Add Cycle</source>
        <translation>사이클 등록</translation>
    </message>
    <message>
        <source>Select time</source>
        <translation>시간 선택</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Search for the latest on &quot;%1&quot; and summarize it</source>
        <translation>&quot;%1&quot; 에 대해 최신 정보를 검색하고 요약해줘</translation>
    </message>
</context>
<context>
    <name>CyclePanel</name>
    <message>
        <source>Result</source>
        <translation>결과</translation>
    </message>
    <message>
        <source>View All</source>
        <translation>전체보기</translation>
    </message>
    <message>
        <source>Extract (</source>
        <translation>할일 추출 (</translation>
    </message>
    <message>
        <source>No tasks</source>
        <translation>할일 없음</translation>
    </message>
    <message>
        <source>To chat</source>
        <translation>채팅으로</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>복사</translation>
    </message>
    <message>
        <source>Based on this cycle result, help me with the next step:</source>
        <translation>아래 사이클 결과를 바탕으로 다음 작업을 도와줘:</translation>
    </message>
    <message>
        <source>Result copied</source>
        <translation>결과를 복사했어요</translation>
    </message>
    <message>
        <source>Add tasks to run periodically</source>
        <translation>주기적으로 실행할 작업을 추가하세요</translation>
    </message>
    <message>
        <source>Daily news search, market research, etc.</source>
        <translation>매일 뉴스 검색, 주기적 시장조사 등</translation>
    </message>
    <message>
        <source>Add New Cycle</source>
        <translation>새 사이클 추가</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>브라우저</translation>
    </message>
    <message>
        <source>Browser Agent</source>
        <translation>브라우저 에이전트</translation>
    </message>
    <message>
        <source>Web Search</source>
        <translation>웹 검색</translation>
    </message>
    <message>
        <source>AI Chat</source>
        <translation>AI 채팅</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Added %1 tasks to memo</source>
        <translation>%1개 할일을 메모에 추가했어요</translation>
    </message>
</context>
</TS>
