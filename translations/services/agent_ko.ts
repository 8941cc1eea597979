<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ClaudeCodeDispatchTool</name>
    <message>
        <source>...(cut, %1 characters in all)</source>
        <translation>...(잘림, 전체 %1자)</translation>
    </message>
    <message>
        <source>Claude Code dispatch error: </source>
        <translation>Claude Code 디스패치 오류: </translation>
    </message>
    <message>
        <source>The prompt argument is required.</source>
        <translation>prompt 인자가 필요합니다.</translation>
    </message>
    <message>
        <source>The workspacePath argument is required (claude runs at the project root).</source>
        <translation>workspacePath 인자가 필요합니다 (claude는 프로젝트 루트에서 실행됩니다).</translation>
    </message>
    <message>
        <source>Can&apos;t find the workspace folder: </source>
        <translation>워크스페이스 폴더를 찾을 수 없습니다: </translation>
    </message>
    <message>
        <source>The `claude` CLI is not on the PATH. Install it from %1 and try again.</source>
        <translation>`claude` CLI 가 PATH 에 없습니다. %1 에서 설치 후 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Claude Code start error: </source>
        <translation>Claude Code 실행 오류: </translation>
    </message>
    <message>
        <source>Claude Code did not answer in time (%1 s). Split the work into shorter tasks or raise timeoutSeconds.</source>
        <translation>Claude Code 응답 시간 초과 (%1초). 더 짧은 작업으로 나누거나 timeoutSeconds를 늘려보세요.</translation>
    </message>
    <message>
        <source>✅ Claude Code finished</source>
        <translation>✅ Claude Code 실행 완료</translation>
    </message>
    <message>
        <source>--- Result ---</source>
        <translation>--- 결과 ---</translation>
    </message>
    <message>
        <source>(empty answer)</source>
        <translation>(빈 응답)</translation>
    </message>
    <message>
        <source>❌ Claude Code failed (exit %1)</source>
        <translation>❌ Claude Code 실패 (exit %1)</translation>
    </message>
</context>
<context>
    <name>CredentialLookupTool</name>
    <message>
        <source>No credential matched &quot;%1&quot; in the user&apos;s vault. Ask the user to add one in Settings → Credentials Vault, or proceed without credentials.</source>
        <translation>No credential matched &quot;%1&quot; in the user&apos;s vault. Ask the user to add one in Settings → 민감정보 보관함, or proceed without credentials.</translation>
    </message>
</context>
<context>
    <name>CursorDispatchTool</name>
    <message>
        <source>Stopped typing: the Cursor window is not in front.</source>
        <translation>Cursor 창이 앞에 있지 않아 입력을 멈췄습니다.</translation>
    </message>
    <message>
        <source>Automatic input failed — the prompt is on the clipboard.
In Cursor, press Ctrl+I → Ctrl+V → Enter to run it yourself.
</source>
        <translation>자동 입력 실패 — 프롬프트는 클립보드에 복사되었습니다.
Cursor에서 Ctrl+I → Ctrl+V → Enter 로 직접 실행해 보세요.
</translation>
    </message>
    <message>
        <source>The prompt argument is required.</source>
        <translation>prompt 인자가 필요합니다.</translation>
    </message>
    <message>
        <source>Can&apos;t find the workspace folder: </source>
        <translation>워크스페이스 폴더를 찾을 수 없습니다: </translation>
    </message>
    <message>
        <source>Couldn&apos;t start Cursor. Check that Cursor is installed.</source>
        <translation>Cursor 실행 실패. Cursor가 설치되어 있는지 확인하세요.</translation>
    </message>
    <message>
        <source>✅ Prompt sent to Cursor (run automatically)</source>
        <translation>✅ Cursor에 프롬프트 전송 완료 (자동 실행)</translation>
    </message>
    <message>
        <source>✅ Prompt sent to Cursor (asked in Chat, nothing is changed)</source>
        <translation>✅ Cursor에 프롬프트 전송 완료 (채팅 모드로 질문, 변경 없음)</translation>
    </message>
    <message>
        <source>✅ Prompt sent to Cursor (typed only, waiting for you to run it)</source>
        <translation>✅ Cursor에 프롬프트 전송 완료 (입력만, 수동 실행 대기)</translation>
    </message>
    <message>
        <source>🧠 Mode: </source>
        <translation>🧠 모드: </translation>
    </message>
    <message>
        <source>📁 Workspace: </source>
        <translation>📁 워크스페이스: </translation>
    </message>
    <message>
        <source>📝 Prompt: </source>
        <translation>📝 프롬프트: </translation>
    </message>
    <message>
        <source>Cursor dispatch error: </source>
        <translation>Cursor 디스패치 오류: </translation>
    </message>
    <message>
        <source>Cursor is not running. Start Cursor, or put the project&apos;s folder first (`/cursor /path/to/project &lt;prompt&gt;`) to open it there.</source>
        <translation>Cursor가 실행 중이 아니에요. Cursor를 실행하거나, 프로젝트 폴더를 먼저 적어 그 폴더에서 열어 주세요 (`/cursor /path/to/project &lt;프롬프트&gt;`).</translation>
    </message>
</context>
<context>
    <name>DesktopControlTool</name>
    <message>
        <source>Desktop control error: </source>
        <translation>데스크톱 제어 오류: </translation>
    </message>
    <message>
        <source>Desktop control failed: </source>
        <translation>데스크톱 제어 실패: </translation>
    </message>
    <message>
        <source>No desktop script: </source>
        <translation>desktop 스크립트 없음: </translation>
    </message>
    <message>
        <source>Couldn&apos;t prepare the Python runtime: </source>
        <translation>Python 런타임 준비 실패: </translation>
    </message>
    <message>
        <source>Couldn&apos;t read the desktop result: </source>
        <translation>desktop 결과 파싱 실패: </translation>
    </message>
    <message>
        <source>window=&quot;%1&quot; · %2 elements</source>
        <translation>창=&quot;%1&quot; · %2개 요소</translation>
    </message>
    <message>
        <source>a vault handle is typed only as the whole text of the call</source>
        <translation>이 실행에서 받은 자격 증명 핸들이 아닙니다 — a vault handle is typed only as the whole text of the call</translation>
    </message>
    <message>
        <source>vault notes are not typed</source>
        <translation>메모는 입력할 수 없습니다 — vault notes are not typed</translation>
    </message>
    <message>
        <source>the window (%2) is not the entry&apos;s site (%1)</source>
        <translation>창이 이 항목의 사이트(%1)가 아닙니다 — the window (%2) is not the entry&apos;s site</translation>
    </message>
    <message>
        <source>element %1 is a &quot;%2&quot;, not a field for this value</source>
        <translation>이 요소는 값에 맞는 입력 칸이 아닙니다 — element %1 is a &quot;%2&quot;, not a field for this value</translation>
    </message>
    <message>
        <source>the desktop&apos;s accessibility service is not running. Start a desktop session with the accessibility bus (at-spi2-core), or use screenshot and mouse/keyboard tools instead.</source>
        <translation>데스크톱 접근성 서비스(AT-SPI)가 실행 중이 아닙니다 — the desktop&apos;s accessibility service is not running. Start a desktop session with the accessibility bus (at-spi2-core), or use screenshot and mouse/keyboard tools instead.</translation>
    </message>
    <message>
        <source>%1 done: [%2] %3</source>
        <translation>%1 완료: [%2] %3</translation>
    </message>
    <message>
        <source>the window (%1) is a terminal, and typing into it was not approved</source>
        <translation>창(%1)은 터미널이며, 터미널에 입력하는 것은 승인되지 않았습니다 — the window is a terminal, and typing into it was not approved</translation>
    </message>
    <message>
        <source>the accessibility service did not answer in time. Try again in a moment, or use screenshot and mouse/keyboard tools instead.</source>
        <translation>데스크톱 접근성 서비스(AT-SPI)가 제때 응답하지 않았습니다. 잠시 후 다시 시도하거나 스크린샷과 마우스/키보드 도구를 사용하세요.</translation>
    </message>
</context>
<context>
    <name>FileCopyTool</name>
    <message>
        <source>Source file not found: </source>
        <translation>원본 파일이 존재하지 않습니다: </translation>
    </message>
    <message>
        <source>File copied: </source>
        <translation>파일 복사 완료: </translation>
    </message>
    <message>
        <source>File copy error: </source>
        <translation>파일 복사 오류: </translation>
    </message>
</context>
<context>
    <name>FileListTool</name>
    <message>
        <source>Folder not found: </source>
        <translation>디렉토리가 존재하지 않습니다: </translation>
    </message>
    <message>
        <source>The folder is empty, or no file matches the pattern.</source>
        <translation>비어있는 디렉토리이거나 패턴에 맞는 파일이 없습니다.</translation>
    </message>
    <message>
        <source>Entries: %1</source>
        <translation>%1개 항목:</translation>
    </message>
    <message>
        <source>File list error: </source>
        <translation>파일 목록 조회 오류: </translation>
    </message>
</context>
<context>
    <name>FileReadTool</name>
    <message>
        <source>File not found: </source>
        <translation>파일이 존재하지 않습니다: </translation>
    </message>
    <message>
        <source>The file is too large (%1MB). Only files up to 10MB can be read.</source>
        <translation>파일이 너무 큽니다 (%1MB). 10MB 이하만 읽을 수 있습니다.</translation>
    </message>
    <message>
        <source>... (%1 of %2 lines shown)</source>
        <translation>... (총 %2줄 중 %1줄 표시)</translation>
    </message>
    <message>
        <source>File read error: </source>
        <translation>파일 읽기 오류: </translation>
    </message>
</context>
<context>
    <name>FileSearchTool</name>
    <message>
        <source>Folder not found: </source>
        <translation>디렉토리가 존재하지 않습니다: </translation>
    </message>
    <message>
        <source>No file matches the pattern &quot;%1&quot;.</source>
        <translation>&quot;%1&quot; 패턴에 맞는 파일을 찾지 못했습니다.</translation>
    </message>
    <message>
        <source>Files found: %1</source>
        <translation>%1개 파일 발견:</translation>
    </message>
    <message>
        <source>File search error: </source>
        <translation>파일 검색 오류: </translation>
    </message>
</context>
<context>
    <name>FileWriteTool</name>
    <message>
        <source>Appended to the file: %1 (%2 characters)</source>
        <translation>파일 추가 완료: %1 (%2자)</translation>
    </message>
    <message>
        <source>Saved the file: %1 (%2 characters)</source>
        <translation>파일 저장 완료: %1 (%2자)</translation>
    </message>
    <message>
        <source>File write error: </source>
        <translation>파일 쓰기 오류: </translation>
    </message>
</context>
<context>
    <name>KakaoTalkSendTool</name>
    <message>
        <source>Either message or filePath is required.</source>
        <translation>message 또는 filePath 중 하나는 필수입니다.</translation>
    </message>
    <message>
        <source>Stopped sending: the KakaoTalk window is not in front.</source>
        <translation>카카오톡 창이 앞에 있지 않아 전송을 멈췄습니다.</translation>
    </message>
    <message>
        <source>KakaoTalk is not running. Start KakaoTalk first.</source>
        <translation>카카오톡이 실행되어 있지 않습니다. 카카오톡을 먼저 실행해주세요.</translation>
    </message>
    <message>
        <source>Can&apos;t find the KakaoTalk window.</source>
        <translation>카카오톡 윈도우를 찾을 수 없습니다.</translation>
    </message>
    <message>
        <source>The file to send does not exist: </source>
        <translation>전송할 파일이 존재하지 않습니다: </translation>
    </message>
    <message>
        <source>File: </source>
        <translation>파일: </translation>
    </message>
    <message>
        <source>Message: </source>
        <translation>메시지: </translation>
    </message>
    <message>
        <source>Sent on KakaoTalk [%1]</source>
        <translation>카카오톡 전송 완료 [%1]</translation>
    </message>
    <message>
        <source>KakaoTalk send error: </source>
        <translation>카카오톡 전송 오류: </translation>
    </message>
</context>
<context>
    <name>KeyboardTypeTool</name>
    <message>
        <source>a vault handle is typed only as the whole text of the call</source>
        <translation>자격 증명 핸들은 이 실행에서 받은 핸들 하나만, 다른 글자 없이 입력할 수 있습니다 — a vault handle is typed only as the whole text of the call</translation>
    </message>
    <message>
        <source>vault notes are not typed</source>
        <translation>메모는 입력할 수 없습니다 — vault notes are not typed</translation>
    </message>
    <message>
        <source>the window in front (%2) is not the entry&apos;s site (%1)</source>
        <translation>앞에 있는 창이 이 항목의 사이트(%1)가 아닙니다 — the window in front (%2) is not the entry&apos;s site</translation>
    </message>
    <message>
        <source>the focused field is not a password field</source>
        <translation>포커스된 칸이 비밀번호 칸이 아닙니다 — the focused field is not a password field</translation>
    </message>
    <message>
        <source>the focused field is not a text field</source>
        <translation>포커스된 칸이 아이디 입력 칸이 아닙니다 — the focused field is not a text field</translation>
    </message>
    <message>
        <source>Special key pressed: </source>
        <translation>특수키 입력 완료: </translation>
    </message>
    <message>
        <source>Keyboard input error: </source>
        <translation>키보드 입력 오류: </translation>
    </message>
    <message>
        <source>Text typed: &quot;%1&quot;</source>
        <translation>텍스트 입력 완료: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Either text or specialKey is required.</source>
        <translation>text 또는 specialKey 중 하나는 필수입니다.</translation>
    </message>
    <message>
        <source>the window in front (%1) is a terminal, and typing into it was not approved</source>
        <translation>앞에 있는 창(%1)은 터미널이며, 터미널에 입력하는 것은 승인되지 않았습니다 — the window in front is a terminal, and typing into it was not approved</translation>
    </message>
</context>
<context>
    <name>LocalAgentRuntime</name>
    <message>
        <source>Browse folder</source>
        <translation>디렉토리 탐색</translation>
    </message>
    <message>
        <source>Read file</source>
        <translation>파일 읽기</translation>
    </message>
    <message>
        <source>Write file</source>
        <translation>파일 쓰기</translation>
    </message>
    <message>
        <source>Search files</source>
        <translation>파일 검색</translation>
    </message>
    <message>
        <source>Copy file</source>
        <translation>파일 복사</translation>
    </message>
    <message>
        <source>Run in terminal</source>
        <translation>터미널 실행</translation>
    </message>
    <message>
        <source>Start program</source>
        <translation>프로그램 실행</translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation>스크린샷</translation>
    </message>
    <message>
        <source>Mouse click</source>
        <translation>마우스 클릭</translation>
    </message>
    <message>
        <source>Keyboard input</source>
        <translation>키보드 입력</translation>
    </message>
    <message>
        <source>Focus window</source>
        <translation>윈도우 포커스</translation>
    </message>
    <message>
        <source>Send on KakaoTalk</source>
        <translation>카카오톡 전송</translation>
    </message>
    <message>
        <source>Cursor dispatch</source>
        <translation>Cursor 디스패치</translation>
    </message>
    <message>
        <source>Claude Code dispatch</source>
        <translation>Claude Code 디스패치</translation>
    </message>
    <message>
        <source>Browsing %1...</source>
        <translation>%1 탐색 중...</translation>
    </message>
    <message>
        <source>Reading %1...</source>
        <translation>%1 읽는 중...</translation>
    </message>
    <message>
        <source>Writing to %1...</source>
        <translation>%1에 쓰는 중...</translation>
    </message>
    <message>
        <source>Searching %1 for %2...</source>
        <translation>%1에서 %2 검색 중...</translation>
    </message>
    <message>
        <source>Starting %1...</source>
        <translation>%1 실행 중...</translation>
    </message>
    <message>
        <source>Capturing the screen...</source>
        <translation>현재 화면 캡처 중...</translation>
    </message>
    <message>
        <source>Clicking (%1, %2)...</source>
        <translation>(%1, %2) 클릭 중...</translation>
    </message>
    <message>
        <source>Pressing %1...</source>
        <translation>%1 입력 중...</translation>
    </message>
    <message>
        <source>Typing...</source>
        <translation>입력 중...</translation>
    </message>
    <message>
        <source>Typing %1...</source>
        <translation>%1 타이핑 중...</translation>
    </message>
    <message>
        <source>Focusing the %1 window...</source>
        <translation>%1 윈도우 포커스 중...</translation>
    </message>
    <message>
        <source>Sending to %1...</source>
        <translation>%1에게 전송 중...</translation>
    </message>
    <message>
        <source>Sending %1 to Cursor...</source>
        <comment>with a folder</comment>
        <translation>%1 Cursor에 전송 중...</translation>
    </message>
    <message>
        <source>Sending %1 to Cursor...</source>
        <translation>Cursor에 %1 전송 중...</translation>
    </message>
    <message>
        <source>No such tool</source>
        <translation>도구 없음</translation>
    </message>
    <message>
        <source>Can&apos;t find the %1 tool</source>
        <translation>%1 도구를 찾을 수 없습니다</translation>
    </message>
    <message>
        <source>Planning</source>
        <translation>계획 수립</translation>
    </message>
    <message>
        <source>Analysing the request and planning the steps...</source>
        <translation>요청을 분석하고 실행 계획을 세우고 있어요...</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>완료</translation>
    </message>
    <message>
        <source>%1 refused</source>
        <translation>%1 거부</translation>
    </message>
    <message>
        <source>Waiting for approval...</source>
        <translation>승인을 기다리는 중...</translation>
    </message>
    <message>
        <source>%1 not run</source>
        <translation>%1 실행 안 됨</translation>
    </message>
    <message>
        <source>No answer in 2 minutes; it did not run</source>
        <translation>2분 동안 응답이 없어 실행하지 않았습니다</translation>
    </message>
    <message>
        <source>%1 declined</source>
        <translation>%1 거절됨</translation>
    </message>
    <message>
        <source>The user declined this step</source>
        <translation>사용자가 이 단계를 거절했습니다</translation>
    </message>
    <message>
        <source>Allowed for the rest of this run — running...</source>
        <translation>이 실행 동안 허용됨 — 실행 중...</translation>
    </message>
    <message>
        <source>Allowed — running...</source>
        <translation>허용됨 — 실행 중...</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 실패</translation>
    </message>
    <message>
        <source>A protected place; the agent may not touch it: %1</source>
        <translation>보호된 위치라서 에이전트가 다룰 수 없습니다: %1</translation>
    </message>
    <message>
        <source>The local agent is already running. Try again when it has finished.</source>
        <translation>이미 로컬 에이전트가 실행 중입니다. 완료 후 다시 시도해주세요.</translation>
    </message>
    <message>
        <source>Reached the limit of 15 tool calls. The task may be too complex, or the agent may be going round in circles.</source>
        <translation>최대 도구 호출 횟수(15회)에 도달했습니다. 작업이 너무 복잡하거나 루프에 빠졌을 수 있습니다.</translation>
    </message>
    <message>
        <source>Couldn&apos;t reach the AI.</source>
        <translation>AI 통신 오류가 발생했습니다.</translation>
    </message>
    <message>
        <source>The AI&apos;s reply was empty.</source>
        <translation>AI 응답이 비어있습니다.</translation>
    </message>
    <message>
        <source>Couldn&apos;t read the AI&apos;s reply.</source>
        <translation>AI 응답 파싱 실패</translation>
    </message>
    <message>
        <source>The AI&apos;s reply had no content.</source>
        <translation>AI 응답 파트 없음</translation>
    </message>
    <message>
        <source>The task is done.</source>
        <translation>작업이 완료되었습니다.</translation>
    </message>
    <message>
        <source>Agent run error: </source>
        <translation>에이전트 실행 오류: </translation>
    </message>
    <message>
        <source>⏹ You stopped the local agent&apos;s run.</source>
        <translation>⏹ 사용자가 로컬 에이전트 실행을 중지했습니다.</translation>
    </message>
    <message>
        <source>Saved login lookup</source>
        <translation>저장된 로그인 조회</translation>
    </message>
    <message>
        <source>Office document</source>
        <translation>오피스 문서 작업</translation>
    </message>
    <message>
        <source>Desktop control</source>
        <translation>데스크톱 조작</translation>
    </message>
    <message>
        <source>Opening %1...</source>
        <translation>%1 여는 중...</translation>
    </message>
    <message>
        <source>Screenshot captured. File path: </source>
        <translation>스크린샷이 캡처되었습니다. 파일 경로: </translation>
    </message>
    <message>
        <source>%1 was written during this run; it does not run outside the sandbox.</source>
        <translation>%1 파일은 이번 실행 중에 쓰였으므로 샌드박스 밖에서 실행하지 않습니다.</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>종료됨</translation>
    </message>
    <message>
        <source>%1 stopped</source>
        <translation>%1 중지됨</translation>
    </message>
    <message>
        <source>The run was stopped before this step ran</source>
        <translation>이 단계가 실행되기 전에 작업을 멈췄어요</translation>
    </message>
</context>
<context>
    <name>MouseClickTool</name>
    <message>
        <source>Left click done: (%1, %2)</source>
        <translation>마우스 좌클릭 완료: (%1, %2)</translation>
    </message>
    <message>
        <source>Double click done: (%1, %2)</source>
        <translation>마우스 더블 클릭 완료: (%1, %2)</translation>
    </message>
    <message>
        <source>Right click done: (%1, %2)</source>
        <translation>마우스 우클릭 완료: (%1, %2)</translation>
    </message>
    <message>
        <source>Mouse click error: </source>
        <translation>마우스 클릭 오류: </translation>
    </message>
</context>
<context>
    <name>OfficeTool</name>
    <message>
        <source>No office script: </source>
        <translation>office 스크립트 없음: </translation>
    </message>
    <message>
        <source>Couldn&apos;t prepare the Python runtime: </source>
        <translation>Python 런타임 준비 실패: </translation>
    </message>
    <message>
        <source>Couldn&apos;t read the office result: </source>
        <translation>office 결과 파싱 실패: </translation>
    </message>
    <message>
        <source>Office control error: </source>
        <translation>Office 제어 오류: </translation>
    </message>
    <message>
        <source>Office control failed: </source>
        <translation>Office 제어 실패: </translation>
    </message>
    <message>
        <source>Done: </source>
        <translation>완료: </translation>
    </message>
</context>
<context>
    <name>ProcessStartTool</name>
    <message>
        <source>Program start error: </source>
        <translation>프로그램 실행 오류: </translation>
    </message>
    <message>
        <source>Program/file opened: </source>
        <translation>프로그램/파일 열기 완료: </translation>
    </message>
    <message>
        <source>stopped before it opened</source>
        <translation>열기 전에 중지됨</translation>
    </message>
    <message>
        <source>the opener did not answer in time and was ended</source>
        <translation>여는 프로그램이 제시간에 답하지 않아 종료했어요</translation>
    </message>
    <message>
        <source>No app opens it here: %1</source>
        <translation>이 컴퓨터에서 열 수 있는 앱이 없어요: %1</translation>
    </message>
</context>
<context>
    <name>PythonScriptCall</name>
    <message>
        <source>The script did not finish within %1 s and was ended</source>
        <translation>스크립트가 %1초 안에 끝나지 않아 종료했습니다</translation>
    </message>
</context>
<context>
    <name>RunOutcome</name>
    <message>
        <source>1 step failed</source>
        <translation>1개 단계 실패</translation>
    </message>
    <message>
        <source>%1 steps failed</source>
        <translation>%1개 단계 실패</translation>
    </message>
    <message>
        <source>1 step declined</source>
        <translation>1개 단계 거절됨</translation>
    </message>
    <message>
        <source>%1 steps declined</source>
        <translation>%1개 단계 거절됨</translation>
    </message>
    <message>
        <source>1 step not run</source>
        <translation>1개 단계 실행 안 됨</translation>
    </message>
    <message>
        <source>%1 steps not run</source>
        <translation>%1개 단계 실행 안 됨</translation>
    </message>
    <message>
        <source>1 step stopped</source>
        <translation>1개 단계 중지</translation>
    </message>
    <message>
        <source>%1 steps stopped</source>
        <translation>%1개 단계 중지</translation>
    </message>
</context>
<context>
    <name>ScreenshotTool</name>
    <message>
        <source>Screenshot error: </source>
        <translation>스크린샷 오류: </translation>
    </message>
    <message>
        <source>Screenshot failed: </source>
        <translation>스크린샷 실패: </translation>
    </message>
    <message>
        <source>Screenshot captured: </source>
        <translation>스크린샷 캡처 완료: </translation>
    </message>
</context>
<context>
    <name>TerminalExecTool</name>
    <message>
        <source>⛔ A dangerous command was detected and blocked: </source>
        <translation>⛔ 위험한 명령어가 감지되어 차단되었습니다: </translation>
    </message>
    <message>
        <source>Command error: </source>
        <translation>명령 실행 오류: </translation>
    </message>
    <message>
        <source>The command ran out of time (%1 s)</source>
        <translation>명령 실행 시간 초과 (%1초)</translation>
    </message>
    <message>
        <source>Terminal error: </source>
        <translation>터미널 오류: </translation>
    </message>
    <message>
        <source>(The command finished with no output)</source>
        <translation>(명령 실행 완료, 출력 없음)</translation>
    </message>
    <message>
        <source>the folder %1 could not be made</source>
        <translation>%1 폴더를 만들 수 없습니다</translation>
    </message>
    <message>
        <source>the command may not write in %1</source>
        <translation>이 명령은 %1에 쓸 수 없습니다</translation>
    </message>
    <message>
        <source>[Sandbox] Moved aside, since git would have run it outside the sandbox:</source>
        <translation>[샌드박스] git이 샌드박스 밖에서 실행했을 것이라 따로 옮겨 두었습니다:</translation>
    </message>
    <message>
        <source>[Sandbox] This command could only read: to let it write, call again with the folder it writes in as workingDirectory.</source>
        <translation>[샌드박스] 이 명령은 읽기만 할 수 있었습니다. 쓰게 하려면 쓸 폴더를 workingDirectory로 지정해 다시 호출하세요.</translation>
    </message>
    <message>
        <source>[Sandbox] The command left more folders in %1 than the sandbox checks for git repositories (%2 folders, %3 levels deep): a hook in a repository past them was not looked for, and the next command there is refused until the folder is smaller.</source>
        <translation>[Sandbox] 명령이 %1에 샌드박스가 git 저장소를 확인하는 범위(폴더 %2개, %3단계 깊이)보다 많은 폴더를 남겼습니다: 그 너머 저장소의 훅은 확인하지 못했으며, 폴더가 작아질 때까지 그곳의 다음 명령은 거부됩니다.</translation>
    </message>
</context>
<context>
    <name>ToolConsent</name>
    <message>
        <source>Command</source>
        <translation>명령</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>폴더</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>프로그램</translation>
    </message>
    <message>
        <source>Arguments</source>
        <translation>인자</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>경로</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>내용</translation>
    </message>
    <message>
        <source>Append</source>
        <translation>이어 쓰기</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>원본</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>대상</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>입력할 글</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>키</translation>
    </message>
    <message>
        <source>Button</source>
        <translation>버튼</translation>
    </message>
    <message>
        <source>Window title</source>
        <translation>창 제목</translation>
    </message>
    <message>
        <source>Recipient</source>
        <translation>받는 사람</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>메시지</translation>
    </message>
    <message>
        <source>File</source>
        <translation>파일</translation>
    </message>
    <message>
        <source>Prompt</source>
        <translation>프롬프트</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>동작</translation>
    </message>
    <message>
        <source>Run this command?</source>
        <translation>명령을 실행할까요?</translation>
    </message>
    <message>
        <source>Start this program?</source>
        <translation>프로그램을 실행할까요?</translation>
    </message>
    <message>
        <source>Write this file?</source>
        <translation>파일에 쓸까요?</translation>
    </message>
    <message>
        <source>Copy this file?</source>
        <translation>파일을 복사할까요?</translation>
    </message>
    <message>
        <source>Type this?</source>
        <translation>키보드로 입력할까요?</translation>
    </message>
    <message>
        <source>Click here?</source>
        <translation>이 위치를 클릭할까요?</translation>
    </message>
    <message>
        <source>Switch to this window?</source>
        <translation>이 창으로 전환할까요?</translation>
    </message>
    <message>
        <source>Operate this app?</source>
        <translation>앱을 조작할까요?</translation>
    </message>
    <message>
        <source>Write or open this document?</source>
        <translation>문서를 만들거나 열까요?</translation>
    </message>
    <message>
        <source>Send on KakaoTalk?</source>
        <translation>카카오톡으로 보낼까요?</translation>
    </message>
    <message>
        <source>Send this job to Cursor?</source>
        <translation>Cursor에 작업을 보낼까요?</translation>
    </message>
    <message>
        <source>Run Claude Code here?</source>
        <translation>Claude Code를 실행할까요?</translation>
    </message>
    <message>
        <source>Send this mail?</source>
        <translation>메일을 보낼까요?</translation>
    </message>
    <message>
        <source>Run this step?</source>
        <translation>이 단계를 실행할까요?</translation>
    </message>
    <message>
        <source>This command names a protected place: </source>
        <translation>이 명령은 보호된 위치를 가리킵니다: </translation>
    </message>
    <message>
        <source>Content (%1 bytes, %2 lines)</source>
        <translation>내용 (%1바이트, %2줄)</translation>
    </message>
    <message>
        <source>This runs without the sandbox: it can reach every file you can, Zarvo&apos;s keys included.</source>
        <translation>샌드박스 없이 실행됩니다: Zarvo의 키를 포함해 사용자가 접근할 수 있는 모든 파일에 닿을 수 있습니다.</translation>
    </message>
    <message>
        <source>Types into the window: %1</source>
        <translation>입력할 창: %1</translation>
    </message>
    <message>
        <source>(the window in front)</source>
        <translation>(앞에 있는 창)</translation>
    </message>
    <message>
        <source>The user declined this step; it did not run.</source>
        <translation>The user declined this step; it did not run. (사용자가 이 단계를 거절했습니다.)</translation>
    </message>
    <message>
        <source>No answer in 2 minutes; it did not run.</source>
        <translation>No answer in 2 minutes; it did not run. (2분 동안 응답이 없어 실행하지 않았습니다.)</translation>
    </message>
    <message>
        <source>⛔ A protected place; the agent may not touch it (Zarvo&apos;s data and keys, ~/.ssh, ~/.gnupg, keyrings, browser profiles, cloud and developer tool credentials, /proc, /sys): </source>
        <translation>⛔ 보호된 위치라서 에이전트가 다룰 수 없습니다 (Zarvo 데이터·키, ~/.ssh, ~/.gnupg, 키링, 브라우저 프로필, 클라우드·개발 도구의 자격 증명, /proc, /sys): </translation>
    </message>
    <message>
        <source>This writes where programs start from (%1): what is written there runs the next time you open a terminal, log in or commit.</source>
        <translation>프로그램이 시작되는 곳에 씁니다(%1): 여기에 쓴 내용은 다음에 터미널을 열거나 로그인하거나 커밋할 때 실행됩니다.</translation>
    </message>
    <message>
        <source>This program will see and control the screen and Zarvo&apos;s own window.</source>
        <translation>이 프로그램은 화면과 Zarvo 창을 보고 조작할 수 있습니다.</translation>
    </message>
    <message>
        <source>Network: none — the sandbox&apos;s network cannot start on this machine.</source>
        <translation>네트워크: 없음 — 이 컴퓨터에서는 샌드박스의 네트워크를 시작할 수 없습니다.</translation>
    </message>
    <message>
        <source>Runs outside the sandbox: %1</source>
        <translation>샌드박스 밖에서 실행됩니다: %1</translation>
    </message>
    <message>
        <source>Found in a folder you can write: %1</source>
        <translation>사용자가 쓸 수 있는 폴더에서 찾았습니다: %1</translation>
    </message>
    <message>
        <source>Types into the window: %1 — %2</source>
        <translation>입력할 창: %1 — %2</translation>
    </message>
    <message>
        <source>This window is a terminal: what is typed runs there as a command, outside the sandbox.</source>
        <translation>이 창은 터미널입니다: 입력한 내용이 샌드박스 밖에서 명령으로 실행됩니다.</translation>
    </message>
    <message>
        <source>Writes only in: %1 (made first)</source>
        <translation>쓰는 곳: %1만 (먼저 만듦)</translation>
    </message>
    <message>
        <source>Writes only in: %1</source>
        <translation>쓰는 곳: %1만</translation>
    </message>
    <message>
        <source>Writes: nothing — no folder to write in was named, so this command can only read</source>
        <translation>쓰는 곳: 없음 — 쓸 폴더를 지정하지 않아 이 명령은 읽기만 할 수 있습니다</translation>
    </message>
    <message>
        <source>Network: none — %1</source>
        <translation>네트워크: 없음 — %1</translation>
    </message>
    <message>
        <source> Name the folder the command should write in as workingDirectory, or none to let it only read.</source>
        <translation> 명령이 쓸 폴더를 workingDirectory로 지정하거나, 읽기만 하려면 지정하지 마세요.</translation>
    </message>
    <message>
        <source>The working folder %1 does not exist, nor the folder above it; nothing ran.</source>
        <translation>작업 폴더 %1도, 그 위 폴더도 없습니다. 아무것도 실행하지 않았습니다.</translation>
    </message>
    <message>
        <source>The working folder %1 is the home folder or a folder above it, where a command may not write; nothing ran.</source>
        <translation>작업 폴더 %1은(는) 홈 폴더이거나 그 위 폴더라 명령이 쓸 수 없습니다. 아무것도 실행하지 않았습니다.</translation>
    </message>
    <message>
        <source>The working folder %1 is, holds or leads to a protected place; nothing ran.</source>
        <translation>작업 폴더 %1은(는) 보호된 위치이거나, 그것을 담고 있거나, 그곳으로 이어집니다. 아무것도 실행하지 않았습니다.</translation>
    </message>
    <message>
        <source>The working folder %1 is among the home&apos;s hidden settings folders, whose files other programs run; nothing ran.</source>
        <translation>작업 폴더 %1은(는) 다른 프로그램이 실행하는 파일이 있는 홈의 숨은 설정 폴더입니다. 아무것도 실행하지 않았습니다.</translation>
    </message>
    <message>
        <source>The working folder %1 holds more folders than the sandbox checks for git repositories (%2 folders, %3 levels deep), and a hook left in one it did not check would run outside the sandbox; nothing ran. Name a smaller folder inside it as workingDirectory, or none to let the command only read.</source>
        <translation>작업 폴더 %1에는 샌드박스가 git 저장소를 확인하는 범위(폴더 %2개, %3단계 깊이)보다 많은 폴더가 있어, 확인하지 못한 저장소에 남긴 훅이 샌드박스 밖에서 실행될 수 있습니다. 아무것도 실행하지 않았습니다. 그 안의 더 작은 폴더를 workingDirectory로 지정하거나, 읽기만 하려면 지정하지 마세요.</translation>
    </message>
</context>
<context>
    <name>WindowFocusTool</name>
    <message>
        <source>Open windows:</source>
        <translation>열린 윈도우 목록:</translation>
    </message>
    <message>
        <source>Found no window whose title contains &quot;%1&quot;.</source>
        <translation>&quot;%1&quot;을 포함하는 윈도우를 찾지 못했습니다.</translation>
    </message>
    <message>
        <source>Window focused: </source>
        <translation>윈도우 포커스 완료: Focused: </translation>
    </message>
    <message>
        <source>Window focus error: </source>
        <translation>윈도우 포커스 오류: </translation>
    </message>
</context>
</TS>
