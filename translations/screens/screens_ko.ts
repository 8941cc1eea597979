<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>HomeScreen</name>
    <message>
        <source>Drag to resize the calendar · double-click for its default width</source>
        <translation>드래그하여 달력 폭 조절 · 더블클릭으로 기본 너비 복원</translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>Sign In Required</source>
        <translation>로그인이 필요합니다</translation>
    </message>
    <message>
        <source>Sign in with Google to continue</source>
        <translation>Google 계정으로 로그인하여 계속하세요</translation>
    </message>
    <message>
        <source>Loading your data from cloud...</source>
        <translation>기존 데이터를 불러오는 중...</translation>
    </message>
    <message>
        <source>Please wait a moment</source>
        <translation>잠시만 기다려주세요</translation>
    </message>
    <message>
        <source>Sign in failed</source>
        <translation>로그인에 실패했습니다</translation>
    </message>
    <message>
        <source>Signing in...</source>
        <translation>로그인 중...</translation>
    </message>
    <message>
        <source>Sign in with Google</source>
        <translation>Google로 로그인</translation>
    </message>
    <message>
        <source>AI Agent Scheduler</source>
        <translation>AI 에이전트 스케줄러</translation>
    </message>
</context>
<context>
    <name>RemoteCodingScreen</name>
    <message>
        <source>Remote Coding</source>
        <translation>원격 코딩</translation>
    </message>
    <message>
        <source> → desktop Cursor / Claude Code</source>
        <translation> → 데스크톱 Cursor / Claude Code</translation>
    </message>
    <message>
        <source>Google sign-in required</source>
        <translation>Google 로그인 필요</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>새로고침</translation>
    </message>
    <message>
        <source>Sign in with Google</source>
        <translation>Google 로그인이 필요합니다</translation>
    </message>
    <message>
        <source>Sign in with the same Google account you use on the desktop Zarvo app — no API key needed.</source>
        <translation>데스크톱 Zarvo 와 같은 Google 계정으로 로그인하면 자동으로 연결됩니다. 별도 API key 없이 즉시 사용할 수 있어요.</translation>
    </message>
    <message>
        <source>Send command</source>
        <translation>명령 보내기</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>대상</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>모드</translation>
    </message>
    <message>
        <source>Workspace path (optional)</source>
        <translation>워크스페이스 경로 (선택)</translation>
    </message>
    <message>
        <source>Coding instruction</source>
        <translation>코딩 지시</translation>
    </message>
    <message>
        <source>e.g. Add dark mode toggle to settings page; persist isDark in zustand</source>
        <translation>예: settings 페이지에 다크모드 토글 추가하고 zustand store에 isDark 저장</translation>
    </message>
    <message>
        <source>Waiting for desktop...</source>
        <translation>데스크톱 응답 대기 중...</translation>
    </message>
    <message>
        <source>Send to desktop</source>
        <translation>데스크톱으로 보내기</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>복사</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Recent jobs</source>
        <translation>최근 작업</translation>
    </message>
    <message>
        <source>No commands yet</source>
        <translation>아직 보낸 명령이 없어요</translation>
    </message>
    <message>
        <source>pending</source>
        <translation>대기 중</translation>
    </message>
    <message>
        <source>inflight</source>
        <translation>데스크톱에서 실행 중</translation>
    </message>
    <message>
        <source>completed</source>
        <translation>완료</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>실패</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>취소됨</translation>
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
        <source>Sign in with Google first</source>
        <translation>먼저 Google 로그인을 완료하세요</translation>
    </message>
    <message>
        <source>Enter a prompt</source>
        <translation>프롬프트를 입력하세요</translation>
    </message>
</context>
</TS>
