<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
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
</context>
</TS>
