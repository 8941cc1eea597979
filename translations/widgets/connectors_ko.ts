<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ConnectorPickerSheet</name>
    <message>
        <source>Soon</source>
        <translation>준비 중</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>열기</translation>
    </message>
    <message>
        <source>Workspace</source>
        <translation>워크스페이스</translation>
    </message>
    <message>
        <source>Messaging</source>
        <translation>메신저</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>메일</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>캘린더</translation>
    </message>
    <message>
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message>
        <source>Office</source>
        <translation>오피스</translation>
    </message>
    <message>
        <source>Design</source>
        <translation>디자인</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>프로젝트</translation>
    </message>
    <message>
        <source>Connectors</source>
        <translation>커넥터</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Press and hold a pinned button, then drag it sideways to reorder.</source>
        <translation>핀된 버튼은 길게 눌러 좌우로 드래그하면 순서를 바꿀 수 있어요.</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>초기화</translation>
    </message>
    <message>
        <source>%1 pinned</source>
        <translation>%1개 고정됨</translation>
    </message>
</context>
<context>
    <name>GmailRow</name>
    <message>
        <source>Ask AI about this email</source>
        <translation>이 이메일에 대해 AI에게 묻기</translation>
    </message>
    <message>
        <source>✦ Tell the AI what to do with &quot;%1&quot;</source>
        <translation>✦ &quot;%1&quot; 이메일에 대해 AI에게 지시하세요</translation>
    </message>
    <message>
        <source>e.g. Draft a polite reply to this email</source>
        <translation>예: 이 메일에 정중히 답장 초안 작성해줘</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Close AI input</source>
        <translation>AI 입력 닫기</translation>
    </message>
</context>
<context>
    <name>OutlookClientIdDialog</name>
    <message>
        <source>Outlook connection setup</source>
        <translation>Outlook 연결 설정</translation>
    </message>
    <message>
        <source>Register an app in the Azure portal and paste the Application (client) ID it gives you. Choose the account type &quot;any org directory + personal Microsoft accounts&quot;, the platform &quot;Mobile and desktop&quot; and the redirect URI http://localhost.</source>
        <translation>Azure 포털에서 앱을 등록하고 발급받은 Application (client) ID 를 붙여넣으세요. 계정 유형은 &quot;any org directory + personal Microsoft accounts&quot;, 플랫폼은 &quot;Mobile and desktop&quot;, 리디렉트 URI 는 http://localhost 로 등록하면 됩니다.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Save and connect</source>
        <translation>저장하고 연결</translation>
    </message>
    <message>
        <source>e.g. 12345678-90ab-cdef-1234-567890abcdef</source>
        <translation>예: 12345678-90ab-cdef-1234-567890abcdef</translation>
    </message>
</context>
<context>
    <name>PlatformLatestSheet</name>
    <message>
        <source>Add Google account</source>
        <translation>구글 계정 추가</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>새로고침</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>%1 열기</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>방금 전</translation>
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
        <source>%1w ago</source>
        <translation>%1주 전</translation>
    </message>
    <message>
        <source>%1 is not connected yet</source>
        <translation>%1이(가) 아직 연결되지 않았어요</translation>
    </message>
    <message>
        <source>%1 quick open</source>
        <translation>%1 빠른 열기</translation>
    </message>
    <message>
        <source>%1 integration is coming soon</source>
        <translation>%1 연동은 곧 제공돼요</translation>
    </message>
    <message>
        <source>Failed to load latest items</source>
        <translation>최신 항목을 불러오지 못했어요</translation>
    </message>
    <message>
        <source>No recent Notion pages</source>
        <translation>최근 Notion 페이지가 없어요</translation>
    </message>
    <message>
        <source>Inbox is empty</source>
        <translation>받은 편지함이 비어 있어요</translation>
    </message>
    <message>
        <source>Connect your Outlook account</source>
        <translation>Outlook 계정을 연결하세요</translation>
    </message>
    <message>
        <source>Connect with an Integration Token or OAuth in Settings → Notion to see the latest pages here.</source>
        <translation>설정 → Notion에서 통합 토큰 또는 OAuth로 연결하면 최신 페이지를 바로 볼 수 있어요.</translation>
    </message>
    <message>
        <source>Sign in under Settings → Google to see the latest mail here.</source>
        <translation>Settings → Google 에서 로그인하면 최신 메일을 바로 볼 수 있어요.</translation>
    </message>
    <message>
        <source>Not synced inside Zarvo yet, but the button below opens %1 right away. Automatic monitoring is coming soon.</source>
        <translation>아직 Zarvo 안에서 직접 동기화되지는 않지만, 아래 버튼으로 %1을(를) 바로 열 수 있어요. 곧 자동 모니터링 모드에 추가됩니다.</translation>
    </message>
    <message>
        <source>It will be monitored automatically in Zarvo&apos;s 24-hour agent mode. See you soon!</source>
        <translation>Zarvo 24시간 에이전트 모드에서 본격적으로 자동 모니터링됩니다. 곧 만나요!</translation>
    </message>
    <message>
        <source>Please try again in a moment.</source>
        <translation>잠시 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Share pages with the Integration and they show up here, newest first.</source>
        <translation>Integration에 페이지를 공유하면 여기에 최신순으로 표시돼요.</translation>
    </message>
    <message>
        <source>Your inbox is empty.</source>
        <translation>받은 편지함이 비어있어요.</translation>
    </message>
    <message>
        <source>Sign in with a Microsoft account to see your inbox right inside Zarvo. The first time, enter your Azure app&apos;s client ID once.</source>
        <translation>Microsoft 계정으로 로그인하면 받은 편지함을 Zarvo 안에서 바로 볼 수 있어요. 처음 연결 시 Azure 앱의 client ID 를 한 번만 입력하면 됩니다.</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>연결 중…</translation>
    </message>
    <message>
        <source>Connect Outlook</source>
        <translation>Outlook 연결</translation>
    </message>
    <message>
        <source>Other connected accounts</source>
        <translation>연결된 추가 계정</translation>
    </message>
</context>
<context>
    <name>PlatformQuickButtons</name>
    <message>
        <source>hold &amp; drag to reorder</source>
        <translation>길게 눌러 끌면 순서 변경</translation>
    </message>
    <message>
        <source>Add connector</source>
        <translation>커넥터 추가</translation>
    </message>
</context>
</TS>
