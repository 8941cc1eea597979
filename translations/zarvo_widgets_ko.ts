<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AccountCards</name>
    <message>
        <source>Nickname &amp; Task Sharing</source>
        <translation>닉네임 및 작업 공유</translation>
    </message>
    <message>
        <source>Set nickname</source>
        <translation>설정 필요</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>Sign in with Google to use sharing.</source>
        <translation>Google 로그인 후 사용할 수 있습니다.</translation>
    </message>
</context>
<context>
    <name>AiChatBar</name>
    <message>
        <source>Stop</source>
        <translation>중지</translation>
    </message>
</context>
<context>
    <name>AiPanel</name>
    <message>
        <source>Priority</source>
        <translation>우선순위</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>카테고리</translation>
    </message>
    <message>
        <source>Deadline approaching: </source>
        <translation>마감 임박: </translation>
    </message>
    <message>
        <source>No urgent items.</source>
        <translation>긴급한 일정 없음.</translation>
    </message>
    <message>
        <source>AI Scheduler</source>
        <translation>AI 스케줄러</translation>
    </message>
    <message>
        <source>Urgent</source>
        <translation>긴급</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>오늘</translation>
    </message>
    <message>
        <source>All</source>
        <translation>전체</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Write notes and AI will analyze</source>
        <translation>메모를 작성하면 AI가 분석합니다</translation>
    </message>
    <message>
        <source>Start typing in the notepad</source>
        <translation>왼쪽 메모장에 할 일을 적어보세요</translation>
    </message>
    <message>
        <source>Drag to calendar to schedule</source>
        <translation>캘린더에 드래그하여 일정 등록</translation>
    </message>
    <message>
        <source>More Info Needed</source>
        <translation>추가 정보 필요</translation>
    </message>
    <message>
        <source>AI had trouble understanding this. Please add more details.</source>
        <translation>AI가 이 항목을 파악하기 어렵습니다. 좀 더 구체적으로 작성해주세요.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>AlarmDialog</name>
    <message>
        <source>Reminder</source>
        <translation>리마인더</translation>
    </message>
    <message>
        <source>Your scheduled reminder is now</source>
        <translation>예정된 알림 시간입니다</translation>
    </message>
    <message>
        <source>Zarvo AI Reminder</source>
        <translation>Zarvo AI 알림</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>ApprovalCard</name>
    <message>
        <source>Allow once</source>
        <translation>이번만 허용</translation>
    </message>
    <message>
        <source>Allow for the rest of this run</source>
        <translation>이번 실행 동안 허용</translation>
    </message>
    <message>
        <source>Deny</source>
        <translation>거절</translation>
    </message>
</context>
<context>
    <name>BrowserAgentStrip</name>
    <message>
        <source>Stopping agent...</source>
        <translation>에이전트 중지 중...</translation>
    </message>
    <message>
        <source>Browser agent running</source>
        <translation>브라우저 에이전트 실행 중</translation>
    </message>
    <message>
        <source>Browser agent is waiting for input. Answer on the highlighted task card in the AI Scheduler panel.</source>
        <translation>브라우저 에이전트가 입력을 기다립니다. AI 스케줄러 패널에서 해당 할일 카드에 답변을 적어 주세요.</translation>
    </message>
</context>
<context>
    <name>CloudPassphraseDialog</name>
    <message>
        <source>Set a vault passphrase</source>
        <translation>보관함 암호 설정</translation>
    </message>
    <message>
        <source>Enter your vault passphrase</source>
        <translation>보관함 암호 입력</translation>
    </message>
    <message>
        <source>The IDs, passwords and notes in the cloud copy are sealed on this device with this passphrase before they leave it. You need it to restore them on another device. It is not stored anywhere, so keep it safe.</source>
        <translation>클라우드 사본의 아이디·비밀번호·메모는 이 기기에서 이 암호로 봉인된 뒤에만 전송됩니다. 다른 기기에서 복원할 때 이 암호가 필요합니다. 암호는 저장되지 않으니 잊지 마세요.</translation>
    </message>
    <message>
        <source>The cloud copy was sealed on another device. Enter the vault passphrase you set there to restore its entries.</source>
        <translation>다른 기기에서 봉인된 클라우드 사본이 있습니다. 그 기기에서 정한 보관함 암호를 입력하면 항목을 복원합니다.</translation>
    </message>
    <message>
        <source>New vault passphrase (8+ characters)</source>
        <translation>새 보관함 암호 (8자 이상)</translation>
    </message>
    <message>
        <source>Vault passphrase</source>
        <translation>보관함 암호</translation>
    </message>
    <message>
        <source>Repeat the passphrase</source>
        <translation>암호 다시 입력</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>복원</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>확인 중…</translation>
    </message>
    <message>
        <source>Use at least 8 characters.</source>
        <translation>8자 이상 입력하세요.</translation>
    </message>
    <message>
        <source>The two passphrases differ.</source>
        <translation>두 암호가 같지 않습니다.</translation>
    </message>
    <message>
        <source>Enter the passphrase.</source>
        <translation>암호를 입력하세요.</translation>
    </message>
    <message>
        <source>Wrong passphrase. Nothing was changed.</source>
        <translation>암호가 올바르지 않습니다. 아무것도 바뀌지 않았습니다.</translation>
    </message>
    <message>
        <source>Couldn't apply the passphrase. Try again.</source>
        <translation>암호를 적용하지 못했습니다. 다시 시도하세요.</translation>
    </message>
</context>
<context>
    <name>CompletionUndoNotice</name>
    <message>
        <source>Undo</source>
        <translation>실행 취소</translation>
    </message>
</context>
<context>
    <name>CredentialCard</name>
    <message>
        <source>ID copied</source>
        <translation>ID 복사됨</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>Password copied</source>
        <translation>비밀번호 복사됨</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>수정</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>숨기기</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>보기</translation>
    </message>
</context>
<context>
    <name>CredentialEditorDialog</name>
    <message>
        <source>Label (required)</source>
        <translation>이름 (필수)</translation>
    </message>
    <message>
        <source>e.g. Google main account</source>
        <translation>예: 네이버 메인 계정</translation>
    </message>
    <message>
        <source>Service / domain</source>
        <translation>서비스/도메인</translation>
    </message>
    <message>
        <source>e.g. google.com, github.com</source>
        <translation>예: naver.com, google.com, 카카오</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>아이디</translation>
    </message>
    <message>
        <source>ID or email</source>
        <translation>ID 또는 이메일</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>Reminders, backup notes…</source>
        <translation>2FA 백업 코드 위치, 변경일 등</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>메모</translation>
    </message>
    <message>
        <source>Tags (comma-separated)</source>
        <translation>태그 (쉼표 구분)</translation>
    </message>
    <message>
        <source>e.g. work, bank</source>
        <translation>예: 회사, 은행</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Edit credential</source>
        <translation>자격 증명 수정</translation>
    </message>
    <message>
        <source>New credential</source>
        <translation>새 자격 증명</translation>
    </message>
    <message>
        <source>Label is required</source>
        <translation>이름은 필수입니다</translation>
    </message>
</context>
<context>
    <name>CredentialsVaultPanel</name>
    <message>
        <source>Delete</source>
        <comment>title</comment>
        <translation>삭제 확인</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Add credential</source>
        <translation>새 자격 증명 추가</translation>
    </message>
    <message>
        <source>No credentials saved yet</source>
        <translation>저장된 자격 증명이 없습니다</translation>
    </message>
    <message>
        <source>IDs and passwords saved here are encrypted on this device with a key kept in your desktop keyring. The cloud copy leaves this device only sealed with your vault passphrase. When the AI agent needs to log in to a service, it will automatically pick a matching entry.</source>
        <translation>여기에 저장한 아이디·비밀번호는 이 기기에서 암호화되며, 그 키는 데스크톱 키링에 보관됩니다. 클라우드 사본은 보관함 암호로 이 기기에서 봉인된 뒤에만 전송됩니다. AI 에이전트가 로그인이 필요한 작업을 수행할 때, 매칭되는 항목을 자동으로 가져가 사용합니다.</translation>
    </message>
    <message>
        <source>IDs and passwords saved here are encrypted on this device with a key kept in a key file only your user account can read. The cloud copy leaves this device only sealed with your vault passphrase. When the AI agent needs to log in to a service, it will automatically pick a matching entry.</source>
        <translation>여기에 저장한 아이디·비밀번호는 이 기기에서 암호화되며, 그 키는 이 사용자만 읽을 수 있는 키 파일에 보관됩니다. 클라우드 사본은 보관함 암호로 이 기기에서 봉인된 뒤에만 전송됩니다. AI 에이전트가 로그인이 필요한 작업을 수행할 때, 매칭되는 항목을 자동으로 가져가 사용합니다.</translation>
    </message>
    <message>
        <source>Set a vault passphrase to use the cloud copy. Nothing is sent until you do.</source>
        <translation>클라우드 사본을 쓰려면 보관함 암호를 정하세요. 그 전에는 아무것도 전송되지 않습니다.</translation>
    </message>
    <message>
        <source>Set passphrase</source>
        <translation>암호 설정</translation>
    </message>
    <message>
        <source>A cloud copy sealed on another device is waiting. Enter your vault passphrase to restore it.</source>
        <translation>다른 기기에서 봉인된 클라우드 사본이 있습니다. 보관함 암호를 입력하면 복원합니다.</translation>
    </message>
    <message>
        <source>Enter passphrase</source>
        <translation>암호 입력</translation>
    </message>
    <message>
        <source>Credentials Vault</source>
        <translation>민감정보 보관함</translation>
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
        <source>Mon</source>
        <translation>월</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>화</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>수</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>목</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>금</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>토</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>일</translation>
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
        <translation>새 Cycle 추가</translation>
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
        <translation>Cycle로 등록</translation>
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
        <translation>Cycle 등록</translation>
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
        <translation>새 Cycle 추가</translation>
    </message>
</context>
<context>
    <name>DataAboutTiles</name>
    <message>
        <source>Auto-detect Win+Shift+S</source>
        <translation>Win+Shift+S 자동 인식</translation>
    </message>
    <message>
        <source>Zarvo auto-creates tasks when you capture screen</source>
        <translation>화면 캡처 시 Zarvo가 자동으로 할일을 추가합니다</translation>
    </message>
    <message>
        <source>Disabled — use the screenshot button manually</source>
        <translation>비활성화됨 — 수동으로 스크린샷 버튼을 사용하세요</translation>
    </message>
    <message>
        <source>Developer mode</source>
        <translation>개발자 모드</translation>
    </message>
    <message>
        <source>Chat/agent errors show full stack traces and API JSON. /cursor shows osascript &amp; process diagnostics on failure. macOS: also allow Zarvo → System Events under Automation.</source>
        <translation>채팅·에이전트 오류 시 스택과 API JSON이 그대로 표시됩니다. /cursor 명령은 실패 시 osascript·프로세스 진단 로그가 메시지에 붙습니다. 맥: 자동화에서 Zarvo→System Events 허용도 확인하세요.</translation>
    </message>
</context>
<context>
    <name>ExpiredTaskDialog</name>
    <message>
        <source>items</source>
        <translation>건</translation>
    </message>
    <message>
        <source>Past Due Tasks</source>
        <translation>기한이 지난 할일</translation>
    </message>
    <message>
        <source>Tasks past their deadline have been detected.
They will be automatically cleaned up on confirmation.</source>
        <translation>마감 기한이 지난 할일이 감지되었습니다.
확인하시면 목록에서 자동으로 정리됩니다.</translation>
    </message>
    <message>
        <source>Expired</source>
        <translation>만료됨</translation>
    </message>
    <message>
        <source>Will be cleaned from your memo</source>
        <translation>메모에서 자동으로 정리됩니다</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>LeftSidebar</name>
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
        <source>Chats</source>
        <translation>채팅</translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation>북마크</translation>
    </message>
    <message>
        <source>Automations</source>
        <translation>자동화</translation>
    </message>
</context>
<context>
    <name>MemoPadHeader</name>
    <message>
        <source>Notes</source>
        <translation>메모</translation>
    </message>
    <message>
        <source>Refresh data from cloud</source>
        <translation>클라우드에서 최신 데이터 가져오기</translation>
    </message>
    <message>
        <source>Sign in with Google to sync</source>
        <translation>Google 로그인 후 사용할 수 있습니다</translation>
    </message>
    <message>
        <source>Cloud sync failed — sign in again</source>
        <translation>클라우드 동기화 실패 — 다시 로그인해 주세요</translation>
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
<context>
    <name>NotionManualTokenForm</name>
    <message>
        <source>Paste Integration Token manually</source>
        <translation>Integration Token 직접 붙여넣기</translation>
    </message>
    <message>
        <source>copy the Internal Integration Secret here. Also Share the target pages/DBs with the integration.</source>
        <translation>Internal Integration Secret을 복사해 붙여넣고, Notion에서 대상 페이지/DB를 해당 Integration에 Share 하세요.</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>확인 중…</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Token is empty.</source>
        <translation>토큰이 비어 있습니다.</translation>
    </message>
    <message>
        <source>Token is invalid. Please check again.</source>
        <translation>토큰이 유효하지 않습니다. 다시 확인해 주세요.</translation>
    </message>
</context>
<context>
    <name>NotionTile</name>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Connect Notion</source>
        <translation>Notion 연결</translation>
    </message>
    <message>
        <source>Or paste an Integration Token</source>
        <translation>또는 토큰 직접 입력</translation>
    </message>
    <message>
        <source>Waiting for browser…</source>
        <translation>브라우저 대기 중…</translation>
    </message>
    <message>
        <source>Open Notion consent screen</source>
        <translation>Notion 공식 연결 화면 열기</translation>
    </message>
    <message>
        <source>Opening Notion consent screen in your browser…</source>
        <translation>브라우저에서 Notion 동의 화면이 열립니다…</translation>
    </message>
    <message>
        <source>Connected: </source>
        <translation>연결됨: </translation>
    </message>
    <message>
        <source>Connection failed.</source>
        <translation>연결에 실패했어요.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>검색</translation>
    </message>
    <message>
        <source>Search Notion</source>
        <translation>Notion 검색</translation>
    </message>
    <message>
        <source>Query (e.g. weekly review)</source>
        <translation>검색어 (예: 주간 회고)</translation>
    </message>
    <message>
        <source>Append</source>
        <translation>추가</translation>
    </message>
    <message>
        <source>Append to Notion</source>
        <translation>Notion 페이지에 추가</translation>
    </message>
    <message>
        <source>Page query (e.g. meeting notes)</source>
        <translation>페이지 검색어 (예: 회의록)</translation>
    </message>
    <message>
        <source>Content to append</source>
        <translation>추가할 내용</translation>
    </message>
    <message>
        <source>Zarvo appends paragraph blocks to the first matching page.</source>
        <translation>검색어와 가장 잘 맞는 첫 번째 페이지 하단에 paragraph 블록으로 추가됩니다.</translation>
    </message>
    <message>
        <source>Search pages &amp; databases via Integration Token</source>
        <translation>Integration Token으로 페이지·DB 검색</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>최근</translation>
    </message>
</context>
<context>
    <name>SavedFilesPanel</name>
    <message>
        <source>Open</source>
        <translation>열기</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Saved Files</source>
        <translation>저장된 파일</translation>
    </message>
    <message>
        <source>No saved files</source>
        <translation>저장된 파일이 없습니다</translation>
    </message>
    <message>
        <source>Files attached in AI chat will be saved here</source>
        <translation>AI 채팅에서 파일을 첨부하면 여기에 저장됩니다</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>파일 삭제</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>SettingsPanel</name>
    <message>
        <source>Left edge</source>
        <translation>왼쪽 가장자리</translation>
    </message>
    <message>
        <source>Right edge</source>
        <translation>오른쪽 가장자리</translation>
    </message>
    <message>
        <source>Free</source>
        <translation>자유 이동</translation>
    </message>
    <message>
        <source>Calendar time zone</source>
        <translation>캘린더 시간대 (국가)</translation>
    </message>
    <message>
        <source>View User Guide</source>
        <translation>사용법 가이드 다시보기</translation>
    </message>
    <message>
        <source>Reopen the 8-step getting started guide</source>
        <translation>처음 사용자용 8단계 안내를 다시 엽니다</translation>
    </message>
    <message>
        <source>View Briefing Again</source>
        <translation>브리핑 다시 보기</translation>
    </message>
    <message>
        <source>Regenerate AI briefing</source>
        <translation>AI 브리핑을 다시 생성합니다</translation>
    </message>
    <message>
        <source>Auto-detect tasks (Mail/Notion)</source>
        <translation>메일·노션에서 할일 자동 인식</translation>
    </message>
    <message>
        <source>Scan now</source>
        <translation>지금 스캔</translation>
    </message>
    <message>
        <source>Scan connected Gmail/Notion now and add tasks</source>
        <translation>연결된 Gmail·Notion 을 즉시 훑어 할일을 추가합니다</translation>
    </message>
    <message>
        <source>Proactive assistant</source>
        <translation>먼저 말 거는 비서</translation>
    </message>
    <message>
        <source>Bubble position</source>
        <translation>버블 위치</translation>
    </message>
    <message>
        <source>Desktop alarm</source>
        <translation>데스크톱 알람</translation>
    </message>
    <message>
        <source>Replay guide</source>
        <translation>사용법 다시 보기</translation>
    </message>
    <message>
        <source>Show the interactive guide from the start</source>
        <translation>인터랙티브 사용 가이드를 처음부터 다시 봅니다</translation>
    </message>
    <message>
        <source>Use Chrome logins</source>
        <translation>크롬 로그인 정보 사용</translation>
    </message>
    <message>
        <source>Open Chrome for Zarvo</source>
        <translation>Zarvo로 Chrome 열기</translation>
    </message>
    <message>
        <source>Reopen your real Chrome so Computer Use drives that window, already signed in</source>
        <translation>내 프로필 그대로 Chrome을 열어 이후 Computer Use가 그 창에서 로그인된 채 작동</translation>
    </message>
    <message>
        <source>"Hey Zarvo" voice wake</source>
        <translation>"Hey Zarvo" 로 음성 대화</translation>
    </message>
    <message>
        <source> · no microphone</source>
        <translation> · 마이크 없음</translation>
    </message>
    <message>
        <source>Try the microphone again</source>
        <translation>마이크 다시 시도</translation>
    </message>
    <message>
        <source>No microphone answers. Plug one in, then tap.</source>
        <translation>마이크가 응답하지 않아요. 연결한 뒤 누르세요.</translation>
    </message>
    <message>
        <source>Saved Files</source>
        <translation>저장된 파일</translation>
    </message>
    <message>
        <source>Credentials Vault</source>
        <translation>아이디·비밀번호 보관함</translation>
    </message>
    <message>
        <source>Calendar time zone updated. Applies to events saved from now on.</source>
        <translation>캘린더 시간대를 변경했어요. 이후 저장되는 일정부터 적용됩니다.</translation>
    </message>
</context>
<context>
    <name>SettingsPanelRows</name>
    <message>
        <source>Opened Chrome for Zarvo. Computer Use will now use this window.</source>
        <translation>Chrome을 Zarvo 제어용으로 열었어요. 이제 Computer Use가 이 창에서 작동합니다.</translation>
    </message>
    <message>
        <source>Couldn't find Chrome. Make sure Chrome is installed.</source>
        <translation>Chrome 실행 파일을 찾지 못했어요. Chrome이 설치되어 있는지 확인해 주세요.</translation>
    </message>
    <message>
        <source>Failed to open Chrome.</source>
        <translation>Chrome 실행에 실패했어요.</translation>
    </message>
    <message>
        <source>Always-on agent</source>
        <translation>Always-on 자동 에이전트</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>서버 설정 필요</translation>
    </message>
    <message>
        <source>Today usage</source>
        <translation>오늘 사용량</translation>
    </message>
    <message>
        <source>Coordinator URL</source>
        <translation>코디네이터 서버 주소</translation>
    </message>
    <message>
        <source>Enter the 24h agent server URL</source>
        <translation>24h 에이전트 서버 URL 입력</translation>
    </message>
    <message>
        <source>Local API: allowed web origins</source>
        <translation>로컬 API 허용 웹 출처</translation>
    </message>
    <message>
        <source>None — only programs on this computer</source>
        <translation>없음 — 이 컴퓨터의 프로그램만 사용</translation>
    </message>
    <message>
        <source>Remote coding folders</source>
        <translation>원격 코딩 허용 폴더</translation>
    </message>
    <message>
        <source>None · the first job asks</source>
        <translation>없음 · 첫 작업 때 물어봄</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Use Chrome logins</source>
        <translation>크롬 로그인 정보 사용</translation>
    </message>
    <message>
        <source>Allow Computer Use to reuse the logins/sessions saved in this computer's Chrome so it can sign in automatically and act more personalized.</source>
        <translation>Computer Use(자동 브라우징)가 이 컴퓨터의 Chrome에 저장된 로그인/세션을 사용해 사이트에 자동 로그인하고 더 개인화되게 동작하도록 허용합니다.</translation>
    </message>
    <message>
        <source>Stays on this PC only. Credentials are never sent to a server.</source>
        <translation>이 PC 안에서만 처리됩니다. 로그인 정보는 서버로 전송되지 않아요.</translation>
    </message>
    <message>
        <source>Chrome auto-fills passwords. Zarvo never reads plaintext passwords.</source>
        <translation>비밀번호는 Chrome이 자동입력합니다. Zarvo는 비밀번호 평문을 읽지 않아요.</translation>
    </message>
    <message>
        <source>You can turn this off anytime in Settings.</source>
        <translation>언제든지 설정에서 끌 수 있습니다.</translation>
    </message>
    <message>
        <source>※ If Chrome is closed, Zarvo drives your real profile (all logins kept). If Chrome is open, it uses a separate window seeded with your logins/sessions.</source>
        <translation>※ Chrome을 닫아두고 실행하면 실제 프로필 그대로(모든 로그인 유지) 제어합니다. Chrome이 열려 있으면 로그인·세션을 복사한 별도 창으로 진행합니다.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>허용</translation>
    </message>
    <message>
        <source>Open Chrome for Zarvo</source>
        <translation>Zarvo로 Chrome 열기</translation>
    </message>
    <message>
        <source>Reopens Chrome with your real profile. Computer Use will then work inside this window — already signed in — instead of a fresh isolated window.</source>
        <translation>내 실제 프로필 그대로 Chrome을 다시 엽니다. 이후 Computer Use는 새 격리 창이 아니라 이 창에서 이미 로그인된 상태로 작동합니다.</translation>
    </message>
    <message>
        <source>Any open Chrome is briefly closed and reopened (your tabs are restored).</source>
        <translation>지금 열려 있는 Chrome은 잠깐 닫혔다가 다시 열립니다(열려 있던 탭은 복원돼요).</translation>
    </message>
    <message>
        <source>Stays on this PC only. Logins are never sent to a server.</source>
        <translation>이 PC 안에서만 처리됩니다. 로그인 정보는 서버로 전송되지 않아요.</translation>
    </message>
    <message>
        <source>Save any unsaved web forms first.</source>
        <translation>작업 중 저장하지 않은 웹 양식이 있으면 먼저 저장해 주세요.</translation>
    </message>
    <message>
        <source>Open Chrome</source>
        <translation>Chrome 열기</translation>
    </message>
    <message>
        <source>Scanning Mail/Notion…</source>
        <translation>메일·노션을 훑는 중…</translation>
    </message>
    <message>
        <source>No new tasks found.</source>
        <translation>추가할 새 할일이 없었어요.</translation>
    </message>
    <message>
        <source>24h agent server</source>
        <translation>24h 에이전트 서버</translation>
    </message>
    <message>
        <source>Enter your deployed Zarvo Movra coordinator URL (Cloud Run / Fly).</source>
        <translation>Zarvo Movra 코디네이터가 배포된 주소를 입력하세요. (Cloud Run / Fly 등)</translation>
    </message>
    <message>
        <source>e.g. </source>
        <translation>예: </translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>The coordinator URL must use https://. It was not saved.</source>
        <translation>코디네이터 주소는 https://로 시작해야 합니다. 저장하지 않았습니다.</translation>
    </message>
    <message>
        <source>Only web pages from the origins listed here may read and change your tasks and memo through Zarvo's local API in a browser. Programs on this computer need no entry. Separate origins with commas.</source>
        <translation>여기 적은 웹 페이지만 브라우저에서 Zarvo 로컬 API(할 일, 메모)를 읽고 바꿀 수 있습니다. 이 컴퓨터의 프로그램은 목록 없이도 사용할 수 있습니다. 쉼표로 구분하세요.</translation>
    </message>
    <message>
        <source>Could not reach the server. Check the URL.</source>
        <translation>서버에 연결하지 못했어요. 주소를 확인해 주세요.</translation>
    </message>
    <message>
        <source>Always-on enabled — the 24h agent is now active.</source>
        <translation>Always-on 켜짐 — 24h 에이전트가 작동을 시작합니다.</translation>
    </message>
    <message>
        <source>Always-on disabled.</source>
        <translation>Always-on 꺼짐.</translation>
    </message>
    <message>
        <source>Developer mode</source>
        <translation>개발자 모드</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>Incorrect password.</source>
        <translation>비밀번호가 올바르지 않습니다.</translation>
    </message>
    <message>
        <source>Developer mode on. Raw errors will show in chat.</source>
        <translation>개발자 모드가 켜졌습니다. 채팅에 원시 오류가 표시됩니다.</translation>
    </message>
</context>
<context>
    <name>SlackTile</name>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>연결</translation>
    </message>
    <message>
        <source>Connect Slack (Socket Mode)</source>
        <translation>Slack 연결 (Socket Mode)</translation>
    </message>
    <message>
        <source>Real-time mentions/messages → auto tasks</source>
        <translation>멘션·메시지를 실시간으로 받아 할일 자동 추가</translation>
    </message>
    <message>
        <source>Live · Socket Mode</source>
        <translation>실시간 연결됨 · Socket Mode</translation>
    </message>
    <message>
        <source>paste a new token</source>
        <translation>새 토큰으로 다시 연결하세요</translation>
    </message>
    <message>
        <source>retrying…</source>
        <translation>자동으로 다시 시도 중…</translation>
    </message>
    <message>
        <source>Saved · connecting…</source>
        <translation>토큰 저장됨 · 연결 중…</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>다시 연결</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>해제</translation>
    </message>
</context>
<context>
    <name>TaskDetailDialog</name>
    <message>
        <source>Content</source>
        <translation>내용</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>세부사항</translation>
    </message>
    <message>
        <source>Record context, links, and checkpoints for this task.</source>
        <translation>작업에 필요한 구체적인 맥락, 링크, 체크 포인트를 기록하세요.</translation>
    </message>
    <message>
        <source>Send to user</source>
        <translation>다른 사용자에게 보내기</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>보내기</translation>
    </message>
    <message>
        <source>Priority</source>
        <translation>우선순위</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>카테고리</translation>
    </message>
    <message>
        <source>Deadline</source>
        <translation>마감일</translation>
    </message>
    <message>
        <source>Set Cycle</source>
        <translation>Cycle 설정</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Task sent.</source>
        <translation>작업을 보냈습니다.</translation>
    </message>
    <message>
        <source>Could not send task.</source>
        <translation>작업을 보낼 수 없습니다.</translation>
    </message>
    <message>
        <source>Urgent</source>
        <translation>긴급</translation>
    </message>
    <message>
        <source>Due Soon</source>
        <translation>마감임박</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>오늘</translation>
    </message>
    <message>
        <source>Scheduled</source>
        <translation>마감 예정</translation>
    </message>
    <message>
        <source>Someday</source>
        <translation>언젠가</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>미정</translation>
    </message>
    <message>
        <source>Class</source>
        <translation>수업·과제</translation>
    </message>
    <message>
        <source>Startup</source>
        <translation>창업·공모전</translation>
    </message>
    <message>
        <source>Investment</source>
        <translation>투자·사업</translation>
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
    <name>TaskSharingDialog</name>
    <message>
        <source>Nickname &amp; Sharing</source>
        <translation>닉네임 및 공유 설정</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>사용자 이름</translation>
    </message>
    <message>
        <source>Nicknames start with @ and use 3-24 letters, numbers, or underscores. Others can send tasks to this nickname.</source>
        <translation>닉네임은 @로 시작하며 3~24자의 영문, 숫자, 밑줄만 사용할 수 있습니다. 다른 사용자는 이 닉네임으로 작업을 보낼 수 있습니다.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
</context>
<context>
    <name>UsageGuideDialog</name>
    <message>
        <source>Got it</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Zarvo User Guide</source>
        <translation>Zarvo 사용법 가이드</translation>
    </message>
    <message>
        <source>The quick flow shown on first start.</source>
        <translation>처음 시작할 때 보던 핵심 흐름입니다.</translation>
    </message>
    <message>
        <source>Write notes freely</source>
        <translation>메모를 자유롭게 작성하세요</translation>
    </message>
    <message>
        <source>Use the memo editor for tasks, schedules, and ideas. Natural sentences are enough.</source>
        <translation>왼쪽 메모 에디터에 할 일, 일정, 아이디어를 자연스럽게 적으면 됩니다. 형식은 맞추지 않아도 돼요.</translation>
    </message>
    <message>
        <source>AI organizes tasks automatically</source>
        <translation>AI가 자동으로 할 일을 정리합니다</translation>
    </message>
    <message>
        <source>Zarvo extracts tasks, priorities, and deadlines into the task box.</source>
        <translation>Zarvo가 메모를 분석해 태스크, 우선순위, 마감일을 뽑아 오른쪽 할일 박스에 정리합니다.</translation>
    </message>
    <message>
        <source>Ask the AI chat to do more</source>
        <translation>AI 채팅으로 더 많은 작업을 시키세요</translation>
    </message>
    <message>
        <source>Use the bottom chat bar for schedule edits, task changes, web search, and agent work.</source>
        <translation>하단 채팅바에서 일정 추가, 태스크 수정, 웹 검색, 에이전트 작업을 대화로 요청할 수 있습니다.</translation>
    </message>
</context>
<context>
    <name>VoiceModeBar</name>
    <message>
        <source>End</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>Listening...</source>
        <translation>듣고 있어요...</translation>
    </message>
    <message>
        <source>AI thinking...</source>
        <translation>AI가 생각하는 중...</translation>
    </message>
    <message>
        <source>AI speaking...</source>
        <translation>AI가 말하는 중...</translation>
    </message>
    <message>
        <source>Voice mode</source>
        <translation>음성 대화 모드</translation>
    </message>
</context>
</TS>
