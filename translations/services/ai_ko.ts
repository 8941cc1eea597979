<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AgentService</name>
    <message>
        <source>Deleting the task</source>
        <translation>태스크를 삭제합니다</translation>
    </message>
    <message>
        <source>Updating the task</source>
        <translation>태스크를 업데이트합니다</translation>
    </message>
    <message>
        <source>Applying what the web says</source>
        <translation>웹 정보를 반영합니다</translation>
    </message>
    <message>
        <source>Adding to the memo</source>
        <translation>메모에 추가합니다</translation>
    </message>
    <message>
        <source>Applying the date</source>
        <translation>날짜 정보를 반영합니다</translation>
    </message>
    <message>
        <source>Saving to Google Calendar</source>
        <translation>구글 캘린더에 저장합니다</translation>
    </message>
    <message>
        <source>Cancelling the event in Google Calendar</source>
        <translation>구글 캘린더에서 일정을 취소합니다</translation>
    </message>
    <message>
        <source>Adding it as a recurring cycle</source>
        <translation>주기적 사이클로 등록합니다</translation>
    </message>
    <message>
        <source>Running the browser agent</source>
        <translation>브라우저 에이전트를 실행합니다</translation>
    </message>
    <message>
        <source>Running the local agent</source>
        <translation>로컬 에이전트를 실행합니다</translation>
    </message>
    <message>
        <source>Error while analysing the request</source>
        <translation>요청 분석 중 오류 발생</translation>
    </message>
    <message>
        <source>Couldn&apos;t handle the request. Please try again in a moment.</source>
        <translation>요청을 처리하지 못했어요. 잠시 후 다시 시도해주세요.</translation>
    </message>
    <message>
        <source>Searched, but an error came up while handling the results:</source>
        <translation>검색은 했지만 처리 중 오류 발생:</translation>
    </message>
    <message>
        <source>Analysing your request...</source>
        <translation>요청을 분석하고 있어요...</translation>
    </message>
    <message>
        <source>Starting the local agent: </source>
        <translation>로컬 에이전트 시작: </translation>
    </message>
    <message>
        <source>Running the browser agent: </source>
        <translation>브라우저 에이전트 실행: </translation>
    </message>
    <message>
        <source>Searching Google: </source>
        <translation>구글에서 검색 중: </translation>
    </message>
    <message>
        <source>Couldn&apos;t get search results</source>
        <translation>검색 결과를 가져오지 못했어요</translation>
    </message>
    <message>
        <source>Analysing the search results...</source>
        <translation>검색 결과를 분석하고 있어요...</translation>
    </message>
</context>
</TS>
