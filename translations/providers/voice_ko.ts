<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>VoiceController</name>
    <message>
        <source>The user declined; nothing was done.</source>
        <translation>사용자가 거절했습니다. 실행하지 않았습니다.</translation>
    </message>
    <message>
        <source>Missing title.</source>
        <translation>제목이 비어 있습니다.</translation>
    </message>
    <message>
        <source>Added to memo; analyzing.</source>
        <translation>메모에 반영했고 분석 중입니다.</translation>
    </message>
    <message>
        <source>Task not found.</source>
        <translation>해당 할 일을 찾지 못했습니다.</translation>
    </message>
    <message>
        <source>Marked complete.</source>
        <translation>완료 처리했습니다.</translation>
    </message>
    <message>
        <source>Updated.</source>
        <translation>수정했습니다.</translation>
    </message>
    <message>
        <source>Task: </source>
        <translation>할 일: </translation>
    </message>
    <message>
        <source>Delete this task?</source>
        <translation>할 일을 삭제할까요?</translation>
    </message>
    <message>
        <source>Deleted.</source>
        <translation>삭제했습니다.</translation>
    </message>
    <message>
        <source>Empty text.</source>
        <translation>내용이 비어 있습니다.</translation>
    </message>
    <message>
        <source>Appended to memo.</source>
        <translation>메모에 추가했습니다.</translation>
    </message>
    <message>
        <source>No URL.</source>
        <translation>URL이 없습니다.</translation>
    </message>
    <message>
        <source>Invalid URL.</source>
        <translation>URL 형식이 올바르지 않습니다.</translation>
    </message>
    <message>
        <source>Open this link?</source>
        <translation>이 링크를 열까요?</translation>
    </message>
    <message>
        <source>Failed to open.</source>
        <translation>열기에 실패했습니다.</translation>
    </message>
    <message>
        <source>Opened in browser.</source>
        <translation>브라우저에서 열었습니다.</translation>
    </message>
    <message>
        <source>Could not open browser.</source>
        <translation>브라우저를 열 수 없습니다.</translation>
    </message>
    <message>
        <source>Empty search query.</source>
        <translation>검색어가 없습니다.</translation>
    </message>
    <message>
        <source>Could not retrieve search results. Please try again.</source>
        <translation>검색 결과를 가져오지 못했습니다. 잠시 후 다시 시도해주세요.</translation>
    </message>
    <message>
        <source>Empty prompt.</source>
        <translation>요청 문장이 비어 있습니다.</translation>
    </message>
    <message>
        <source>Prompt: </source>
        <translation>요청: </translation>
    </message>
    <message>
        <source>Hand this to the agent?</source>
        <translation>에이전트에게 이 작업을 맡길까요?</translation>
    </message>
    <message>
        <source>Sent to agent; check chat for progress.</source>
        <translation>에이전트에 요청을 보냈습니다. 채팅에서 진행됩니다.</translation>
    </message>
    <message>
        <source>Opened the calendar.</source>
        <translation>캘린더를 열었습니다.</translation>
    </message>
    <message>
        <source>Opened cycles.</source>
        <translation>사이클 화면을 열었습니다.</translation>
    </message>
    <message>
        <source>Opened settings.</source>
        <translation>설정을 열었습니다.</translation>
    </message>
    <message>
        <source>Opened the sorted view.</source>
        <translation>우선순위순 정리뷰를 열었습니다.</translation>
    </message>
    <message>
        <source>Back to the memo.</source>
        <translation>메모로 돌아왔습니다.</translation>
    </message>
    <message>
        <source>Unknown view.</source>
        <translation>알 수 없는 화면입니다.</translation>
    </message>
    <message>
        <source>Switched to dark mode.</source>
        <translation>다크 모드로 바꿨습니다.</translation>
    </message>
    <message>
        <source>Switched to light mode.</source>
        <translation>라이트 모드로 바꿨습니다.</translation>
    </message>
    <message>
        <source>Google Calendar is not connected.</source>
        <translation>구글 캘린더가 연결돼 있지 않습니다.</translation>
    </message>
    <message>
        <source>Missing event title or valid datetime.</source>
        <translation>일정 제목 또는 시간이 올바르지 않습니다.</translation>
    </message>
    <message>
        <source>Error adding event.</source>
        <translation>일정 추가 중 오류가 났습니다.</translation>
    </message>
    <message>
        <source>Failed to add event.</source>
        <translation>일정 추가에 실패했습니다.</translation>
    </message>
    <message>
        <source>Need to, subject, and body.</source>
        <translation>받는 사람, 제목, 본문이 모두 필요합니다.</translation>
    </message>
    <message>
        <source>Gmail is not connected.</source>
        <translation>Gmail이 연결돼 있지 않습니다.</translation>
    </message>
    <message>
        <source>To: </source>
        <translation>받는 사람: </translation>
    </message>
    <message>
        <source>Subject: </source>
        <translation>제목: </translation>
    </message>
    <message>
        <source>Body: </source>
        <translation>본문: </translation>
    </message>
    <message>
        <source>Send this email?</source>
        <translation>이 메일을 보낼까요?</translation>
    </message>
    <message>
        <source>Error sending the email.</source>
        <translation>메일 전송 중 오류가 났습니다.</translation>
    </message>
    <message>
        <source>Failed to send the email.</source>
        <translation>메일 전송에 실패했습니다.</translation>
    </message>
    <message>
        <source>Error reading email.</source>
        <translation>메일을 읽는 중 오류가 났습니다.</translation>
    </message>
    <message>
        <source>Inbox is empty.</source>
        <translation>받은 편지함이 비어 있습니다.</translation>
    </message>
    <message>
        <source>Recent emails.</source>
        <translation>최근 메일입니다.</translation>
    </message>
    <message>
        <source>Need cycle title and prompt.</source>
        <translation>사이클 제목과 내용이 필요합니다.</translation>
    </message>
    <message>
        <source>Error creating cycle.</source>
        <translation>사이클 생성 중 오류가 났습니다.</translation>
    </message>
    <message>
        <source>Search error: </source>
        <translation>검색 중 오류가 발생했습니다: </translation>
    </message>
    <message>
        <source>Added %1 on %2.</source>
        <translation>%2 에 %1 일정을 추가했습니다.</translation>
    </message>
    <message>
        <source>Sent the email to %1.</source>
        <translation>%1 에게 메일을 보냈습니다.</translation>
    </message>
    <message>
        <source>Created the %1 cycle.</source>
        <translation>%1 사이클을 만들었습니다.</translation>
    </message>
    <message>
        <source>Several tasks match: %1. Ask the user which one is meant, then call again with its task_id; nothing was changed.</source>
        <translation>여러 할 일이 일치합니다: %1. 어느 것인지 사용자에게 물어본 뒤 그 task_id로 다시 호출하세요. 아무것도 바꾸지 않았습니다.</translation>
    </message>
    <message>
        <source>Mark this task complete?</source>
        <translation>이 할 일을 완료로 표시할까요?</translation>
    </message>
    <message>
        <source>New title: </source>
        <translation>새 제목: </translation>
    </message>
    <message>
        <source>New priority: </source>
        <translation>새 우선순위: </translation>
    </message>
    <message>
        <source>New deadline: </source>
        <translation>새 마감: </translation>
    </message>
    <message>
        <source>none</source>
        <translation>없음</translation>
    </message>
    <message>
        <source>Change this task?</source>
        <translation>이 할 일을 바꿀까요?</translation>
    </message>
    <message>
        <source>Title: </source>
        <translation>제목: </translation>
    </message>
    <message>
        <source>Time: </source>
        <translation>시간: </translation>
    </message>
    <message>
        <source>Description: </source>
        <translation>설명: </translation>
    </message>
    <message>
        <source>Add this event to Google Calendar?</source>
        <translation>이 일정을 구글 캘린더에 추가할까요?</translation>
    </message>
    <message>
        <source>every hour</source>
        <translation>매시간</translation>
    </message>
    <message>
        <source>every week at %1</source>
        <translation>매주 %1</translation>
    </message>
    <message>
        <source>every day at %1</source>
        <translation>매일 %1</translation>
    </message>
    <message>
        <source>Runs: </source>
        <translation>실행: </translation>
    </message>
    <message>
        <source>Create this recurring job?</source>
        <translation>이 반복 작업을 만들까요?</translation>
    </message>
    <message>
        <source>No answer in 2 minutes; it did not run.</source>
        <translation>2분 동안 응답이 없어 실행하지 않았습니다.</translation>
    </message>
</context>
<context>
    <name>VoiceModeController</name>
    <message>
        <source>Connecting...</source>
        <translation>연결 중...</translation>
    </message>
    <message>
        <source>Voice connection error: Google auth expired. Please sign in again.</source>
        <translation>음성 연결 오류: 구글 인증이 만료되었습니다. 다시 로그인해 주세요.</translation>
    </message>
    <message>
        <source>Listening...</source>
        <translation>듣고 있어요...</translation>
    </message>
    <message>
        <source>Processing...</source>
        <translation>처리 중...</translation>
    </message>
    <message>
        <source>Voice conversation ran into a problem.</source>
        <translation>음성 대화에 문제가 생겼어요.</translation>
    </message>
    <message>
        <source>Couldn&apos;t listen through the microphone.</source>
        <translation>마이크로 들을 수 없어요.</translation>
    </message>
    <message>
        <source>Voice connection closed.</source>
        <translation>음성 연결이 끊어졌습니다.</translation>
    </message>
    <message>
        <source>Ending.</source>
        <translation>종료합니다.</translation>
    </message>
    <message>
        <source>An error occurred.</source>
        <translation>처리 중 오류가 났습니다.</translation>
    </message>
    <message>
        <source>No microphone answers, so &quot;Hey Zarvo&quot; cannot listen. It listens again when a microphone is plugged in — or retry in Settings.</source>
        <translation>마이크가 응답하지 않아 &quot;Hey Zarvo&quot;를 들을 수 없어요. 마이크를 연결하면 다시 들어요 — 설정에서 다시 시도할 수도 있어요.</translation>
    </message>
    <message>
        <source>👋 Ending voice conversation.</source>
        <translation>👋 음성 대화를 종료합니다.</translation>
    </message>
</context>
</TS>
