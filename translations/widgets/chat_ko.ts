<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AiChatBar</name>
    <message>
        <source>Stop</source>
        <translation>중지</translation>
    </message>
    <message>
        <source>New messages</source>
        <translation>새 메시지</translation>
    </message>
    <message>
        <source>Thinking...</source>
        <translation>생각하는 중...</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1초</translation>
    </message>
    <message>
        <source>%1m %2s</source>
        <translation>%1분 %2초</translation>
    </message>
    <message>
        <source>Waiting for your answer on the card</source>
        <translation>카드에서 답을 기다리는 중</translation>
    </message>
    <message>
        <source>Allowed; running the step…</source>
        <translation>허용됨 · 단계를 실행하는 중…</translation>
    </message>
    <message>
        <source>Declined; the agent goes on without that step</source>
        <translation>거절됨 — 그 단계 없이 계속합니다</translation>
    </message>
    <message>
        <source>The step did not run; the agent goes on</source>
        <translation>단계가 실행되지 않았어요 — 계속합니다</translation>
    </message>
    <message>
        <source>The step failed; the agent goes on</source>
        <translation>단계가 실패했어요 — 계속합니다</translation>
    </message>
</context>
<context>
    <name>ArtifactCard</name>
    <message>
        <source>HWP</source>
        <translation>한글</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>변환</translation>
    </message>
    <message>
        <source>File</source>
        <translation>파일</translation>
    </message>
    <message>
        <source>Made by Zarvo</source>
        <translation>Zarvo 생성</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>다운로드 실패</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>오류: %1</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>폴더에서 보기</translation>
    </message>
    <message>
        <source>No app opens it here · saved in %1</source>
        <translation>열 수 있는 앱이 없어요 · 저장 위치: %1</translation>
    </message>
    <message>
        <source>Saved in %1</source>
        <translation>저장 위치: %1</translation>
    </message>
    <message>
        <source>No app opens the folder here · saved in %1</source>
        <translation>폴더를 열 수 있는 앱이 없어요 · 저장 위치: %1</translation>
    </message>
</context>
<context>
    <name>BookmarkDialog</name>
    <message>
        <source>Add Bookmark</source>
        <translation>북마크 추가</translation>
    </message>
    <message>
        <source>Name (optional)</source>
        <translation>이름 (선택)</translation>
    </message>
    <message>
        <source>e.g. Naver</source>
        <translation>예: 네이버</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>주소</translation>
    </message>
    <message>
        <source>e.g. naver.com</source>
        <translation>예: naver.com</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>추가</translation>
    </message>
</context>
<context>
    <name>BookmarkList</name>
    <message>
        <source>Add Bookmark</source>
        <translation>북마크 추가</translation>
    </message>
    <message>
        <source>No bookmarks</source>
        <translation>북마크가 없습니다</translation>
    </message>
    <message>
        <source>Cannot open address: %1</source>
        <translation>열 수 없는 주소: %1</translation>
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
    <message>
        <source>Hide</source>
        <translation>숨기기</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>라이브</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>중지</translation>
    </message>
</context>
<context>
    <name>ChatDropOverlay</name>
    <message>
        <source>Drop task into chat</source>
        <translation>할일을 채팅에 놓으세요</translation>
    </message>
    <message>
        <source>Drop files here</source>
        <translation>파일을 여기에 놓으세요</translation>
    </message>
</context>
<context>
    <name>ChatHistoryList</name>
    <message>
        <source>New Chat</source>
        <translation>새 채팅</translation>
    </message>
    <message>
        <source>No chat history</source>
        <translation>채팅 기록이 없습니다</translation>
    </message>
    <message>
        <source>1 message</source>
        <translation>메시지 1개</translation>
    </message>
    <message>
        <source>%1 messages</source>
        <translation>메시지 %1개</translation>
    </message>
</context>
<context>
    <name>ChatInputRow</name>
    <message>
        <source>urgent</source>
        <translation>긴급</translation>
    </message>
    <message>
        <source>due soon</source>
        <translation>마감임박</translation>
    </message>
    <message>
        <source>today</source>
        <translation>오늘</translation>
    </message>
    <message>
        <source>scheduled</source>
        <translation>마감 예정</translation>
    </message>
    <message>
        <source>someday</source>
        <translation>언젠가</translation>
    </message>
    <message>
        <source>needs review</source>
        <translation>확인필요</translation>
    </message>
    <message>
        <source>Ask AI... (paste image Ctrl+V)</source>
        <translation>AI에게 질문... (이미지 Ctrl+V 가능)</translation>
    </message>
    <message>
        <source>Ask about the file or paste image (Ctrl+V)...</source>
        <translation>파일에 대해 질문하거나 이미지 붙여넣기 (Ctrl+V)...</translation>
    </message>
    <message>
        <source>File too large (max %1 MB): %2</source>
        <translation>파일이 너무 커요 (최대 %1 MB): %2</translation>
    </message>
    <message>
        <source>Please analyze the attached file</source>
        <translation>첨부 파일을 분석해주세요</translation>
    </message>
    <message>
        <source>Couldn&apos;t paste the image. Copy it again and retry.</source>
        <translation>이미지를 붙여넣지 못했어요. 다시 복사한 뒤 시도해 주세요.</translation>
    </message>
    <message>
        <source>Type what you want the computer to do first.</source>
        <translation>먼저 실행할 작업을 입력창에 적어주세요.</translation>
    </message>
    <message>
        <source>Files (%1)</source>
        <translation>파일 (%1)</translation>
    </message>
    <message>
        <source>due %1/%2</source>
        <translation>마감 %1/%2</translation>
    </message>
    <message>
        <source>priority %1</source>
        <translation>우선순위 %1</translation>
    </message>
    <message>
        <source>Help me with this task: %1</source>
        <translation>이 할일을 도와줘: %1</translation>
    </message>
    <message>
        <source>Task added to the chat input</source>
        <translation>할일을 채팅 입력창에 추가했어요</translation>
    </message>
</context>
<context>
    <name>ChatItems</name>
    <message>
        <source>Thinking</source>
        <translation>생각 중</translation>
    </message>
    <message>
        <source>Capturing</source>
        <translation>캡처 중</translation>
    </message>
    <message>
        <source>Analyzing</source>
        <translation>분석 중</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>종료됨</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>실패</translation>
    </message>
    <message>
        <source>Declined</source>
        <translation>거절됨</translation>
    </message>
    <message>
        <source>Not run</source>
        <translation>실행 안 됨</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>중지됨</translation>
    </message>
</context>
<context>
    <name>ChatMessageList</name>
    <message>
        <source>Code copied</source>
        <translation>코드를 복사했어요</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>복사</translation>
    </message>
    <message>
        <source>Copied to clipboard</source>
        <translation>클립보드에 복사했어요</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>모두 선택</translation>
    </message>
    <message>
        <source>Copy All</source>
        <translation>전체 복사</translation>
    </message>
</context>
<context>
    <name>ChatRowDelegate</name>
    <message>
        <source>%1 steps</source>
        <translation>%1단계</translation>
    </message>
    <message>
        <source>Sources</source>
        <translation>출처</translation>
    </message>
    <message>
        <source>Screenshot unavailable</source>
        <translation>스크린샷을 볼 수 없음</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>다시 시도</translation>
    </message>
</context>
<context>
    <name>EmptyChatHints</name>
    <message>
        <source>Managing your schedule: where to start?</source>
        <translation>스케줄 관리, 어떻게 시작할까요?</translation>
    </message>
    <message>
        <source>Ask in the chat below, e.g. &quot;Sort out this week&apos;s to-dos&quot;</source>
        <translation>&quot;이번 주 할 일 정리해줘&quot; 처럼 하단 채팅에서 물어보세요</translation>
    </message>
    <message>
        <source>Sort out this week&apos;s schedule and set priorities</source>
        <translation>이번 주 스케줄을 정리하고 우선순위를 매겨줘</translation>
    </message>
    <message>
        <source>Control the computer live with Computer Use</source>
        <translation>Computer Use 로 실시간 컴퓨터 제어</translation>
    </message>
    <message>
        <source>Turn on Computer Use from the input&apos;s + button</source>
        <translation>입력창의 + 버튼에서 Computer Use 를 켜보세요</translation>
    </message>
    <message>
        <source>Open Chrome and summarize today&apos;s top 5 IT news headlines</source>
        <translation>크롬을 열고 오늘 IT 뉴스 헤드라인 5개를 요약해줘</translation>
    </message>
    <message>
        <source>Your notes become your schedule</source>
        <translation>메모가 곧 일정이 됩니다</translation>
    </message>
    <message>
        <source>Write to-dos in a memo and AI turns them into a schedule</source>
        <translation>메모에 할 일을 적으면 AI가 자동으로 일정으로 정리해요</translation>
    </message>
    <message>
        <source>Prepare materials for tomorrow&apos;s 3 PM team meeting</source>
        <translation>내일 오후 3시 팀 미팅 준비 자료 만들기</translation>
    </message>
    <message>
        <source>Hand off web tasks this project needs</source>
        <translation>이 프로젝트에 필요한 웹 작업 시키기</translation>
    </message>
    <message>
        <source>Searching, organizing, booking and more, done for you</source>
        <translation>자료 검색·정리·예약 등을 대신 처리해요</translation>
    </message>
    <message>
        <source>Search the latest on this project and summarize it</source>
        <translation>이 프로젝트 관련 최신 정보를 검색해서 정리해줘</translation>
    </message>
    <message>
        <source>How can I help?</source>
        <translation>무엇을 도와드릴까요?</translation>
    </message>
    <message>
        <source>Tap one below to get started</source>
        <translation>아래를 눌러 바로 시작해보세요</translation>
    </message>
</context>
<context>
    <name>PlusMenuButton</name>
    <message>
        <source>Attach file</source>
        <translation>파일 첨부</translation>
    </message>
    <message>
        <source>Paste image</source>
        <translation>이미지 붙여넣기</translation>
    </message>
    <message>
        <source>Run Computer Use</source>
        <translation>Computer Use 실행</translation>
    </message>
    <message>
        <source>Voice chat</source>
        <translation>음성 대화</translation>
    </message>
</context>
<context>
    <name>RecipeList</name>
    <message>
        <source>Stop Recording</source>
        <translation>녹화 중지</translation>
    </message>
    <message>
        <source>Show the task in the browser, then press &quot;Stop Recording&quot;.</source>
        <translation>브라우저에서 작업을 시연한 뒤 &quot;녹화 중지&quot;를 누르세요.</translation>
    </message>
    <message>
        <source>Show it once and AI learns it, then runs it for you from then on.</source>
        <translation>한 번 시연하면 AI가 학습해 다음부터 자동 실행합니다.</translation>
    </message>
    <message>
        <source>%1 steps</source>
        <translation>%1단계</translation>
    </message>
    <message>
        <source>1 step</source>
        <translation>1단계</translation>
    </message>
    <message>
        <source>1 input</source>
        <translation>입력 1개</translation>
    </message>
    <message>
        <source>1 run</source>
        <translation>1회 실행</translation>
    </message>
    <message>
        <source>%1 inputs</source>
        <translation>입력 %1개</translation>
    </message>
    <message>
        <source>%1 runs</source>
        <translation>%1회 실행</translation>
    </message>
    <message>
        <source>Record New Macro</source>
        <translation>새 매크로 녹화</translation>
    </message>
    <message>
        <source>No saved macros</source>
        <translation>저장된 매크로가 없습니다</translation>
    </message>
    <message>
        <source>Run &quot;%1&quot;</source>
        <translation>&quot;%1&quot; 실행</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>실행</translation>
    </message>
    <message>
        <source>Delete Macro</source>
        <translation>매크로 삭제</translation>
    </message>
    <message>
        <source>Delete the macro &quot;%1&quot;?</source>
        <translation>&quot;%1&quot; 매크로를 삭제할까요?</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>🔑 Saved login&apos;s password (%1)</source>
        <translation>🔑 저장된 로그인의 비밀번호 (%1)</translation>
    </message>
    <message>
        <source>🔑 Saved login&apos;s username (%1)</source>
        <translation>🔑 저장된 로그인의 아이디 (%1)</translation>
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
    <message>
        <source>Delete &quot;%1&quot;?</source>
        <translation>&quot;%1&quot;을(를) 삭제하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>ScreenshotOverlay</name>
    <message>
        <source>Open Original</source>
        <translation>원본 열기</translation>
    </message>
    <message>
        <source>Image not available</source>
        <translation>이미지를 표시할 수 없음</translation>
    </message>
    <message>
        <source>Browser Agent Screenshot</source>
        <translation>브라우저 에이전트 스크린샷</translation>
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
