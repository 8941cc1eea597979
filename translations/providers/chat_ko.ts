<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AgentActionExecutor</name>
    <message>
        <source>Google Calendar is not connected. Please sign in to Google in Settings.</source>
        <translation>구글 캘린더가 연결되어 있지 않습니다. 설정에서 Google 로그인을 해주세요.</translation>
    </message>
    <message>
        <source>❓ No task was named, so nothing was deleted.</source>
        <translation>❓ 삭제할 할 일이 지정되지 않아 아무것도 지우지 않았어요.</translation>
    </message>
    <message>
        <source>🔎 No task matches &quot;%1&quot;, so nothing was deleted.</source>
        <translation>🔎 &quot;%1&quot; 와(과) 일치하는 할 일을 찾지 못해 아무것도 지우지 않았어요.</translation>
    </message>
    <message>
        <source>❓ No task was named, so nothing was changed.</source>
        <translation>❓ 바꿀 할 일이 지정되지 않아 아무것도 바꾸지 않았어요.</translation>
    </message>
    <message>
        <source>🔎 No task matches &quot;%1&quot;, so nothing was changed.</source>
        <translation>🔎 &quot;%1&quot; 와(과) 일치하는 할 일을 찾지 못해 아무것도 바꾸지 않았어요.</translation>
    </message>
    <message>
        <source>Saved &quot;%1&quot; (%2) to Google Calendar</source>
        <translation>구글 캘린더에 &quot;%1&quot; (%2) 저장 완료</translation>
    </message>
    <message>
        <source>The event needs a title and a date.</source>
        <translation>이벤트 제목이나 날짜 정보가 부족합니다.</translation>
    </message>
    <message>
        <source>Couldn&apos;t read the date: </source>
        <translation>날짜를 인식할 수 없습니다: </translation>
    </message>
    <message>
        <source>✅ 📅 Saved to Google Calendar!</source>
        <translation>✅ 📅 구글 캘린더에 저장 완료!</translation>
    </message>
    <message>
        <source>Title: </source>
        <translation>제목: </translation>
    </message>
    <message>
        <source>Date: </source>
        <translation>날짜: </translation>
    </message>
    <message>
        <source>Place: </source>
        <translation>장소: </translation>
    </message>
    <message>
        <source>Repeats: </source>
        <translation>반복: </translation>
    </message>
    <message>
        <source>❌ Couldn&apos;t save to Google Calendar. Please check that you&apos;re signed in.</source>
        <translation>❌ 구글 캘린더 저장 실패. 로그인 상태를 확인해주세요.</translation>
    </message>
    <message>
        <source>❌ Calendar save error: </source>
        <translation>❌ 캘린더 저장 오류: </translation>
    </message>
    <message>
        <source>Tell me the title of the event to cancel. (e.g. &quot;Cancel the meeting in my calendar&quot;)</source>
        <translation>취소할 일정의 제목을 알려주세요. (예: &quot;회의 일정 캘린더에서 취소해줘&quot;)</translation>
    </message>
    <message>
        <source>❌ Couldn&apos;t cancel the event. Please check that you&apos;re signed in.</source>
        <translation>❌ 캘린더 취소 중 오류가 발생했어요. 로그인 상태를 확인해주세요.</translation>
    </message>
    <message>
        <source>🗑️ Cancelled %1 &quot;%2&quot; event(s) in Google Calendar.</source>
        <translation>🗑️ 구글 캘린더에서 &quot;%2&quot; 일정 %1개를 취소했어요.</translation>
    </message>
    <message>
        <source>🔎 No event matches %1.</source>
        <translation>🔎 %1 와(과) 일치하는 일정을 찾지 못했어요.</translation>
    </message>
    <message>
        <source>❌ Browser agent server error: </source>
        <translation>❌ 브라우저 에이전트 서버 오류: </translation>
    </message>
    <message>
        <source>The service may be temporarily down or awaiting a key rotation.</source>
        <translation>서비스가 일시적으로 중단되었거나 키가 갱신 대기 중일 수 있습니다.</translation>
    </message>
    <message>
        <source>🔁 Repeats: </source>
        <translation>🔁 반복: </translation>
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
    <message>
        <source>Zarvo AI done</source>
        <translation>Zarvo AI 완료</translation>
    </message>
    <message>
        <source>Analyzing the files...</source>
        <translation>분석 파일을 분석하고 있어요...</translation>
    </message>
    <message>
        <source>Chat %1</source>
        <translation>채팅 %1</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a web address. Enter one such as naver.com or https://example.com.</source>
        <translation>&quot;%1&quot;은(는) 웹 주소가 아닙니다. naver.com 또는 https://example.com 처럼 입력해 주세요.</translation>
    </message>
    <message>
        <source>Couldn&apos;t get an answer.</source>
        <translation>답변을 받지 못했습니다.</translation>
    </message>
    <message>
        <source>Still waiting for your answer on the card. Your message is back in the box: send it once you have answered.</source>
        <translation>아직 카드에서 답을 기다리고 있어요. 보내신 메시지는 입력창에 다시 넣어 두었으니, 답한 뒤에 보내 주세요.</translation>
    </message>
</context>
<context>
    <name>ChatLocalAgent</name>
    <message>
        <source>Starting local agent</source>
        <translation>로컬 에이전트를 시작합니다</translation>
    </message>
    <message>
        <source>Zarvo local agent done</source>
        <translation>Zarvo 로컬 에이전트 완료</translation>
    </message>
    <message>
        <source>Usage: `/cursor &lt;prompt for Cursor&gt;`
e.g. `/cursor add a dark mode toggle to the settings page`
Options:
  • If the first word is an absolute path, Cursor opens that folder first.
  • `--ask` at the end: Chat (read-only) mode instead of Composer.
  • `--noenter` at the end: type only, don&apos;t press Enter.</source>
        <translation>사용법: `/cursor &lt;Cursor에게 보낼 프롬프트&gt;`
예: `/cursor settings 페이지에 다크모드 토글 추가`
옵션:
  • 첫 토큰이 절대경로면 그 폴더를 Cursor에서 먼저 엽니다.
  • 끝에 `--ask`: Composer 대신 Chat(읽기 전용) 모드.
  • 끝에 `--noenter`: 입력만 하고 Enter는 누르지 않음.</translation>
    </message>
    <message>
        <source>⚠️ The prompt is empty. Write what to do after the workspace path.</source>
        <translation>⚠️ 프롬프트가 비어있어요. 워크스페이스 경로 뒤에 실제 작업 지시를 적어주세요.</translation>
    </message>
    <message>
        <source>Local agent error: </source>
        <translation>로컬 에이전트 오류: </translation>
    </message>
    <message>
        <source>Dispatching to Cursor IDE...</source>
        <translation>Cursor IDE로 디스패치 중...</translation>
    </message>
</context>
</TS>
