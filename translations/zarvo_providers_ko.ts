<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>BrowserAgentController</name>
    <message>
        <source>A browser agent is already active for this task.</source>
        <translation>이 할일에는 이미 브라우저 에이전트가 실행 중입니다.</translation>
    </message>
    <message>
        <source>Already running 3 agents. Your job starts when a slot opens.</source>
        <translation>병렬 한도(3건)까지 실행 중입니다. 곧 순서대로 시작합니다.</translation>
    </message>
    <message>
        <source>Browser agent</source>
        <translation>브라우저 에이전트</translation>
    </message>
    <message>
        <source>Use a saved login for this task?</source>
        <translation>저장된 로그인을 이 작업에 사용할까요?</translation>
    </message>
    <message>
        <source>Login: </source>
        <translation>로그인: </translation>
    </message>
    <message>
        <source>Typed only on: </source>
        <translation>입력되는 곳: </translation>
    </message>
    <message>
        <source> and its subdomains, into login fields</source>
        <translation> 및 그 하위 주소의 로그인 칸</translation>
    </message>
    <message>
        <source>Task complete</source>
        <translation>태스크 완료</translation>
    </message>
    <message>
        <source>every step failed. Please try again.</source>
        <translation>모든 단계가 실패했어요. 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Failed to create browser agent task: </source>
        <translation>브라우저 에이전트 태스크 생성 실패: </translation>
    </message>
    <message>
        <source>Couldn&apos;t run the browser agent.</source>
        <translation>브라우저 에이전트를 실행하지 못했어요.</translation>
    </message>
    <message>
        <source>Agent awaiting input.</source>
        <translation>에이전트가 입력을 기다립니다.</translation>
    </message>
    <message>
        <source>Resuming computer agent with your input…</source>
        <translation>에이전트가 사용자 안내를 반영해 작업을 이어갑니다…</translation>
    </message>
    <message>
        <source>Stopping this browser run: no input received.</source>
        <translation>입력 내용이 없어 이 브라우저 실행을 종료했습니다.</translation>
    </message>
    <message>
        <source>Resuming browser agent with your guidance…</source>
        <translation>에이전트가 사용자 안내를 반영해 새 세션으로 이어갑니다…</translation>
    </message>
</context>
<context>
    <name>CaptureController</name>
    <message>
        <source>Couldn&apos;t analyze the image.</source>
        <translation>이미지를 분석하지 못했어요.</translation>
    </message>
</context>
<context>
    <name>ChatController</name>
    <message>
        <source>Connect Google and allow Gmail in Settings to read recent mail.</source>
        <translation>최근 메일을 보려면 설정에서 Google 계정을 연동하고 Gmail 권한을 허용해 주세요.</translation>
    </message>
    <message>
        <source>Couldn&apos;t handle the request.</source>
        <translation>요청을 처리하지 못했어요.</translation>
    </message>
    <message>
        <source>Couldn&apos;t analyze the file.</source>
        <translation>파일을 분석하지 못했어요.</translation>
    </message>
    <message>
        <source>Zarvo Alarm</source>
        <translation>Zarvo 알람</translation>
    </message>
</context>
<context>
    <name>ChatLocalAgent</name>
    <message>
        <source>Starting local agent</source>
        <translation>로컬 에이전트를 시작합니다</translation>
    </message>
</context>
<context>
    <name>HomeController</name>
    <message>
        <source>Class · HW</source>
        <translation>수업 · 과제</translation>
    </message>
    <message>
        <source>Startup</source>
        <translation>창업 · 공모전</translation>
    </message>
    <message>
        <source>Investment</source>
        <translation>투자 · 사업</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>개인</translation>
    </message>
    <message>
        <source>General</source>
        <translation>일반</translation>
    </message>
</context>
<context>
    <name>MailController</name>
    <message>
        <source>📧 Reading and summarizing your emails…</source>
        <translation>📧 이메일 본문을 읽고 요약 중이에요…</translation>
    </message>
    <message>
        <source>Your inbox is empty.</source>
        <translation>받은 편지함이 비어있습니다.</translation>
    </message>
    <message>
        <source>These are the recent emails in the inbox. Summarise each in 1–2 sentences. Highlight any deadlines, requests, or actions with a star (*). Keep marketing emails to one short line. Ignore signatures and tracking links.</source>
        <translation>다음은 받은 편지함의 최근 이메일 본문입니다. 각 메일을 1~2문장으로 요약해 주세요. 일정/마감/요청사항이 있으면 별표(*)로 강조하고, 프로모션/광고는 한 줄로만 정리합니다. 필요 없는 서명·tracking 링크는 무시하세요.</translation>
    </message>
    <message>
        <source>_(Could not summarise bodies; showing subjects only)_</source>
        <translation>_(본문 요약 중 오류가 발생해 제목만 표시했어요)_</translation>
    </message>
    <message>
        <source>**Summary**</source>
        <translation>**요약**</translation>
    </message>
</context>
<context>
    <name>NotionController</name>
    <message>
        <source>Connect Notion in Settings first.</source>
        <translation>설정에서 Notion을 먼저 연결해 주세요.</translation>
    </message>
    <message>
        <source>Notion check failed: </source>
        <translation>Notion 변경사항 확인 중 오류가 났어요: </translation>
    </message>
    <message>
        <source>No recent Notion changes found.</source>
        <translation>Notion에서 새 변경사항을 찾지 못했어요.</translation>
    </message>
    <message>
        <source>**New Notion changes**</source>
        <translation>**새 Notion 변경사항**</translation>
    </message>
    <message>
        <source>**Recent Notion changes**</source>
        <translation>**최근 Notion 변경사항**</translation>
    </message>
    <message>
        <source>Connect your Notion Integration Token in Settings first.</source>
        <translation>설정에서 Notion Integration Token을 먼저 연결해 주세요.</translation>
    </message>
    <message>
        <source>No matches. Make sure the integration is shared with the target pages/databases.</source>
        <translation>결과가 없습니다. Integration이 해당 페이지/DB에 공유되어 있는지 확인하세요.</translation>
    </message>
    <message>
        <source>No editable Notion page found. Make sure the page is shared with Zarvo.</source>
        <translation>수정할 Notion 페이지를 찾지 못했어요. 페이지가 Zarvo 통합에 공유되어 있는지 확인해 주세요.</translation>
    </message>
    <message>
        <source>Failed to update Notion. Check that the integration has edit/insert permissions.</source>
        <translation>Notion 페이지 수정에 실패했어요. Integration 권한에 콘텐츠 생성/편집 권한이 있는지 확인해 주세요.</translation>
    </message>
    <message>
        <source>Token received but Notion API verification failed.</source>
        <translation>토큰은 받았지만 Notion API 검증에 실패했어요.</translation>
    </message>
    <message>
        <source>Timed out. Please complete the consent and try again.</source>
        <translation>시간 초과 — 브라우저에서 동의를 완료한 뒤 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Connection failed.</source>
        <translation>연결에 실패했어요.</translation>
    </message>
</context>
<context>
    <name>SessionController</name>
    <message>
        <source>Sign in was cancelled.</source>
        <translation>로그인이 취소되었습니다.</translation>
    </message>
</context>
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
</context>
</TS>
