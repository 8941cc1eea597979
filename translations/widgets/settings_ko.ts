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
    <message>
        <source>User</source>
        <translation>사용자</translation>
    </message>
    <message>
        <source>Zarvo User</source>
        <translation>Zarvo 사용자</translation>
    </message>
    <message>
        <source>Sign in with Google</source>
        <translation>Google로 로그인</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>로그아웃</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>%1 received tasks · Send from task details with @nickname, or type commands like &quot;send to @coworker&quot; in task chat.</source>
        <translation>받은 작업 %1개 · 작업 상세 화면에서 @닉네임으로 보내거나, 작업 채팅에서 &quot;@동료에게 보내&quot;처럼 입력하세요.</translation>
    </message>
</context>
<context>
    <name>CalendarTzPicker</name>
    <message>
        <source>Auto — system time zone</source>
        <translation>자동 — 시스템 시간대</translation>
    </message>
    <message>
        <source>🇰🇷 South Korea (UTC+9)</source>
        <translation>🇰🇷 한국 (UTC+9)</translation>
    </message>
    <message>
        <source>🇯🇵 Japan (UTC+9)</source>
        <translation>🇯🇵 일본 (UTC+9)</translation>
    </message>
    <message>
        <source>🇨🇳 China (UTC+8)</source>
        <translation>🇨🇳 중국 (UTC+8)</translation>
    </message>
    <message>
        <source>🇸🇬 Singapore (UTC+8)</source>
        <translation>🇸🇬 싱가포르 (UTC+8)</translation>
    </message>
    <message>
        <source>🇮🇳 India (UTC+5:30)</source>
        <translation>🇮🇳 인도 (UTC+5:30)</translation>
    </message>
    <message>
        <source>🇦🇪 UAE (UTC+4)</source>
        <translation>🇦🇪 UAE (UTC+4)</translation>
    </message>
    <message>
        <source>🇬🇧 UK (UTC+0/+1)</source>
        <translation>🇬🇧 영국 (UTC+0/+1)</translation>
    </message>
    <message>
        <source>🇫🇷 France/Germany (UTC+1/+2)</source>
        <translation>🇫🇷 프랑스·독일 (UTC+1/+2)</translation>
    </message>
    <message>
        <source>🇺🇸 US East (UTC-5/-4)</source>
        <translation>🇺🇸 미국 동부 (UTC-5/-4)</translation>
    </message>
    <message>
        <source>🇺🇸 US Central (UTC-6/-5)</source>
        <translation>🇺🇸 미국 중부 (UTC-6/-5)</translation>
    </message>
    <message>
        <source>🇺🇸 US West (UTC-8/-7)</source>
        <translation>🇺🇸 미국 서부 (UTC-8/-7)</translation>
    </message>
    <message>
        <source>🇦🇺 Sydney (UTC+10/+11)</source>
        <translation>🇦🇺 호주 시드니 (UTC+10/+11)</translation>
    </message>
    <message>
        <source>UTC (UTC+0)</source>
        <translation>UTC (UTC+0)</translation>
    </message>
    <message>
        <source>Calendar time zone</source>
        <translation>캘린더 시간대</translation>
    </message>
    <message>
        <source>Time zone used to save and display events. If your PC&apos;s time zone doesn&apos;t match your country and events shift to the previous day, pick your country here.</source>
        <translation>일정을 저장·표시할 기준 시간대예요. PC의 시간대 설정이 실제 국가와 달라 일정이 전날로 밀린다면 여기서 국가를 직접 선택하세요.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
</context>
<context>
    <name>CloudSyncTile</name>
    <message>
        <source>unknown</source>
        <translation>알 수 없음</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>방금</translation>
    </message>
    <message>
        <source>%1m ago</source>
        <translation>%1분 전</translation>
    </message>
    <message>
        <source>%1h ago</source>
        <translation>%1시간 전</translation>
    </message>
    <message>
        <source>%1d ago</source>
        <translation>%1일 전</translation>
    </message>
    <message>
        <source>Desktop ↔ Web synced in real-time</source>
        <translation>데스크톱 ↔ 웹 실시간 동기화</translation>
    </message>
    <message>
        <source>Cloud Sync Active</source>
        <translation>클라우드 동기화 켜짐</translation>
    </message>
    <message>
        <source>Cloud Sync</source>
        <translation>클라우드 동기화</translation>
    </message>
    <message>
        <source>Sign in with Google to enable</source>
        <translation>Google로 로그인하면 켜져요</translation>
    </message>
    <message>
        <source>Syncing...</source>
        <translation>동기화 중...</translation>
    </message>
    <message>
        <source>Last sync: %1</source>
        <translation>마지막 동기화: %1</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>동기화</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>연결</translation>
    </message>
    <message>
        <source>Pages set aside (%1)</source>
        <translation>보관된 페이지 (%1)</translation>
    </message>
    <message>
        <source>A sync took these pages off this device. Each is kept for %1 days; Restore puts it back on the page list.</source>
        <translation>동기화로 이 기기에서 빠진 페이지입니다. 각 페이지는 %1일 동안 보관되며, 되돌리기를 누르면 페이지 목록에 다시 들어갑니다.</translation>
    </message>
    <message>
        <source>Untitled page</source>
        <translation>제목 없는 페이지</translation>
    </message>
    <message>
        <source>Kept until %1</source>
        <translation>%1까지 보관</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>되돌리기</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is back on the page list.</source>
        <translation>&quot;%1&quot; 페이지를 목록에 되돌렸습니다.</translation>
    </message>
</context>
<context>
    <name>DataAboutTiles</name>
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
    <message>
        <source>Auto-detect %1</source>
        <translation>%1 자동 인식</translation>
    </message>
    <message>
        <source>AI Scheduling Assistant</source>
        <translation>AI 일정 관리 비서</translation>
    </message>
</context>
<context>
    <name>NotionManualTokenForm</name>
    <message>
        <source>Paste Integration Token manually</source>
        <translation>통합 토큰 직접 붙여넣기</translation>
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
        <translation>통합 토큰으로 페이지·DB 검색</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>최근</translation>
    </message>
    <message>
        <source>Click once on Notion&apos;s official consent screen and Zarvo
will automatically capture and save the access token.</source>
        <translation>공식 Notion 연결 창에서 한 번 확인만 누르면 Zarvo가
자동으로 토큰을 받아 저장해요.</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>연결 해제</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>다시 연결</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>연결</translation>
    </message>
</context>
<context>
    <name>SavedFilesDialog</name>
    <message>
        <source>Saved Files</source>
        <translation>저장된 파일</translation>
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
        <source>&quot;Hey Zarvo&quot; voice wake</source>
        <translation>&quot;Hey Zarvo&quot; 로 음성 대화</translation>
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
    <message>
        <source>On</source>
        <translation>켜짐</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>꺼짐</translation>
    </message>
    <message>
        <source>ACCOUNT</source>
        <translation>계정</translation>
    </message>
    <message>
        <source>NETWORK SHARING</source>
        <translation>네트워크 공유</translation>
    </message>
    <message>
        <source>INTEGRATIONS</source>
        <translation>연동</translation>
    </message>
    <message>
        <source>GOOGLE CALENDAR EVENTS</source>
        <translation>Google 캘린더 일정</translation>
    </message>
    <message>
        <source>CLOUD SYNC</source>
        <translation>클라우드 동기화</translation>
    </message>
    <message>
        <source>PREFERENCES</source>
        <translation>환경설정</translation>
    </message>
    <message>
        <source>MORNING BRIEFING</source>
        <translation>모닝 브리핑</translation>
    </message>
    <message>
        <source>AUTO-SCHEDULING</source>
        <translation>자동 일정 관리</translation>
    </message>
    <message>
        <source>PROACTIVE ASSISTANT</source>
        <translation>프로액티브 비서</translation>
    </message>
    <message>
        <source>ZARVO MOVRA (24H AGENT)</source>
        <translation>ZARVO MOVRA (24시간 에이전트)</translation>
    </message>
    <message>
        <source>VOICE WAKE</source>
        <translation>음성 호출</translation>
    </message>
    <message>
        <source>SCREENSHOT AUTO-DETECT</source>
        <translation>스크린샷 자동 인식</translation>
    </message>
    <message>
        <source>SAVED FILES</source>
        <translation>저장된 파일</translation>
    </message>
    <message>
        <source>CREDENTIALS VAULT</source>
        <translation>민감정보 보관함</translation>
    </message>
    <message>
        <source>Sync Samsung events</source>
        <translation>삼성 캘린더 일정 동기화</translation>
    </message>
    <message>
        <source>Import boards &amp; cards</source>
        <translation>보드와 카드 가져오기</translation>
    </message>
    <message>
        <source>Track issues &amp; PRs</source>
        <translation>이슈와 PR 추적</translation>
    </message>
    <message>
        <source>Schedule reminders</source>
        <translation>리마인더 예약</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>Coming soon</source>
        <translation>준비 중</translation>
    </message>
    <message>
        <source>Synced · %1 events</source>
        <translation>동기화됨 · 일정 %1개</translation>
    </message>
    <message>
        <source>Sync events &amp; deadlines</source>
        <translation>일정과 마감일 동기화</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>다시 연결</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>새로고침</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>연결</translation>
    </message>
    <message>
        <source>Tap to activate</source>
        <translation>눌러서 활성화</translation>
    </message>
    <message>
        <source>Sign in with Google first</source>
        <translation>먼저 Google로 로그인하세요</translation>
    </message>
    <message>
        <source>Check Mail</source>
        <translation>메일 확인</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>English</source>
        <comment>the language in use</comment>
        <translation>한국어</translation>
    </message>
    <message>
        <source>AI Analysis</source>
        <translation>AI 분석</translation>
    </message>
    <message>
        <source>2 sec</source>
        <translation>2초</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>테마</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>다크</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>라이트</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>백업</translation>
    </message>
    <message>
        <source>Cloud</source>
        <translation>클라우드</translation>
    </message>
    <message>
        <source>Morning Briefing</source>
        <translation>모닝 브리핑</translation>
    </message>
    <message>
        <source>Voice Briefing</source>
        <translation>음성 브리핑</translation>
    </message>
    <message>
        <source>This device only</source>
        <translation>이 기기에만</translation>
    </message>
    <message>
        <source>Reopen the 3-step getting started guide</source>
        <translation>처음 사용자용 3단계 안내를 다시 엽니다</translation>
    </message>
    <message>
        <source>Desktop service</source>
        <translation>데스크톱 알림</translation>
    </message>
    <message>
        <source>Tray</source>
        <translation>트레이</translation>
    </message>
    <message>
        <source>Inside the window only</source>
        <translation>창 안에서만</translation>
    </message>
</context>
<context>
    <name>SettingsPanelRows</name>
    <message>
        <source>Opened Chrome for Zarvo. Computer Use will now use this window.</source>
        <translation>Chrome을 Zarvo 제어용으로 열었어요. 이제 Computer Use가 이 창에서 작동합니다.</translation>
    </message>
    <message>
        <source>Couldn&apos;t find Chrome. Make sure Chrome is installed.</source>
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
        <source>Allow Computer Use to reuse the logins/sessions saved in this computer&apos;s Chrome so it can sign in automatically and act more personalized.</source>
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
        <source>Only web pages from the origins listed here may read and change your tasks and memo through Zarvo&apos;s local API in a browser. Programs on this computer need no entry. Separate origins with commas.</source>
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
    <message>
        <source>idle</source>
        <translation>대기 중</translation>
    </message>
    <message>
        <source>Added %1 task(s).</source>
        <translation>할일 %1개를 추가했어요.</translation>
    </message>
    <message>
        <source>Not an origin (http(s)://host[:port]): %1</source>
        <translation>출처가 아닙니다 (http(s)://호스트[:포트]): %1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Too many wrong entries. Try again in %1 s.</source>
        <translation>잘못된 입력이 많습니다. %1초 후에 다시 시도하세요.</translation>
    </message>
</context>
<context>
    <name>SignInGuideDialog</name>
    <message>
        <source>Zarvo reads and edits your Google Calendar, and reads, sends and modifies your Gmail.
It also reads your name and e-mail address.</source>
        <translation>Zarvo는 Google 캘린더를 읽고 편집하며, Gmail을 읽고 보내고 수정합니다.
이름과 이메일 주소도 읽습니다.</translation>
    </message>
    <message>
        <source>Connect Google Account</source>
        <translation>Google 계정 연결</translation>
    </message>
    <message>
        <source>When the browser opens:</source>
        <translation>브라우저가 열리면:</translation>
    </message>
    <message>
        <source>1. Sign in with your Google account</source>
        <translation>1. Google 계정으로 로그인하세요</translation>
    </message>
    <message>
        <source>2. Click &quot;Continue&quot; to allow Zarvo</source>
        <translation>2. &quot;계속&quot;을 눌러 Zarvo를 허용하세요</translation>
    </message>
    <message>
        <source>3. Calendar will sync automatically</source>
        <translation>3. 캘린더가 자동으로 동기화됩니다</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Sign in with Google</source>
        <translation>Google로 로그인</translation>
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
    <message>
        <source>Enable Socket Mode in your Slack app and paste the App-Level Token (%1…, connections:write). Bot token (%2…) is optional.</source>
        <translation>Slack 앱 설정에서 Socket Mode를 켜고 App-Level Token(%1…, connections:write)을 발급해 붙여넣으세요. 봇 토큰(%2…)은 선택입니다.</translation>
    </message>
    <message>
        <source>Bot Token (optional)</source>
        <translation>Bot Token (선택)</translation>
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
    <message>
        <source>Unique nickname</source>
        <translation>고유 닉네임</translation>
    </message>
    <message>
        <source>Saved.</source>
        <translation>저장되었습니다.</translation>
    </message>
    <message>
        <source>Save failed: check nickname format or duplication.</source>
        <translation>저장 실패: 닉네임 중복 또는 형식을 확인하세요.</translation>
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
</TS>
