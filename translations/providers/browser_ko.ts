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
    <message>
        <source>Browser agent stopped (%1).</source>
        <translation>브라우저 에이전트 중지 요청됨 (%1).</translation>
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
        <source>%1 · +%2 parallel</source>
        <translation>%1 · 외 %2건 병렬</translation>
    </message>
    <message>
        <source>❌ Failed (%1): </source>
        <translation>❌ 실패 (&quot;%1&quot;): </translation>
    </message>
    <message>
        <source>⚠️ Partly done (%1) %2 · %3 of %4 steps failed</source>
        <translation>⚠️ 일부만 완료 (&quot;%1&quot;) · %2 · %3/%4단계 실패</translation>
    </message>
    <message>
        <source>✅ Done (%1) %2</source>
        <translation>✅ 완료! &quot;%1&quot; · %2</translation>
    </message>
    <message>
        <source>❌ Browser agent failed (%1): </source>
        <translation>❌ 브라우저 에이전트 실패 (&quot;%1&quot;): </translation>
    </message>
    <message>
        <source>⚠️ Browser agent partly done (%1) %2 · %3 of %4 steps failed</source>
        <translation>⚠️ 브라우저 에이전트 일부만 완료 (&quot;%1&quot;) · %2 · %3/%4단계 실패</translation>
    </message>
    <message>
        <source>✅ Browser agent finished (%1) %2</source>
        <translation>✅ 브라우저 에이전트 완료! &quot;%1&quot; · %2</translation>
    </message>
    <message>
        <source>Zarvo AI task complete</source>
        <translation>Zarvo AI 태스크 완료</translation>
    </message>
    <message>
        <source>Browser agent ended (%1, %2)</source>
        <translation>브라우저 에이전트 종료(&quot;%1&quot; · %2)</translation>
    </message>
    <message>
        <source>Step %1</source>
        <translation>스텝 %1</translation>
    </message>
    <message>
        <source>Cancelled by you</source>
        <translation>사용자 취소</translation>
    </message>
    <message>
        <source>Took longer than the 30-minute limit</source>
        <translation>제한 시간(30분) 초과</translation>
    </message>
    <message>
        <source>Couldn&apos;t pass your answer to the run</source>
        <translation>assist 주입 실패</translation>
    </message>
</context>
<context>
    <name>BrowserLocalController</name>
    <message>
        <source>▶️ Starting &quot;%1&quot;…</source>
        <translation>▶️ &quot;%1&quot; 자동 실행을 시작합니다…</translation>
    </message>
    <message>
        <source>&quot;%1&quot; finished</source>
        <translation>&quot;%1&quot; 실행 완료</translation>
    </message>
    <message>
        <source>⚠️ The run didn&apos;t finish: </source>
        <translation>⚠️ 실행이 완료되지 못했어요: </translation>
    </message>
    <message>
        <source>Error while running: </source>
        <translation>실행 중 오류가 발생했어요: </translation>
    </message>
    <message>
        <source>Recording isn&apos;t available on this computer.</source>
        <translation>이 컴퓨터에서는 녹화를 쓸 수 없어요.</translation>
    </message>
    <message>
        <source>🔴 Recording started. Do the task yourself in the browser that opens. When you&apos;re done, press &quot;Stop recording&quot; and I&apos;ll learn the steps and save them as a macro.</source>
        <translation>🔴 녹화를 시작합니다. 열리는 브라우저에서 원하는 작업을 직접 해 보세요. 끝나면 &quot;녹화 중지&quot;를 누르면 제가 그 과정을 학습해 매크로로 저장합니다.</translation>
    </message>
    <message>
        <source>🧩 Learned the macro &quot;%1&quot; (%2 steps). </source>
        <translation>🧩 &quot;%1&quot; 매크로를 학습했어요 (%2단계). </translation>
    </message>
    <message>
        <source>When you run it, just enter %1. </source>
        <translation>실행할 때 %1만 입력하면 됩니다. </translation>
    </message>
    <message>
        <source>You can run it any time from the &quot;Macros&quot; tab in the left sidebar.</source>
        <translation>왼쪽 사이드바 &quot;자동화&quot; 탭에서 언제든 실행할 수 있습니다.</translation>
    </message>
    <message>
        <source>Nothing was recorded, so nothing was saved. Please try again.</source>
        <translation>녹화된 동작이 없어 저장하지 않았습니다. 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Couldn&apos;t save the recording: </source>
        <translation>녹화를 저장하지 못했어요: </translation>
    </message>
    <message>
        <source>Error while recording: </source>
        <translation>녹화 중 오류가 발생했어요: </translation>
    </message>
    <message>
        <source>⏹️ Recording stopped. Working out the steps you just did…</source>
        <translation>⏹️ 녹화를 마치고 방금 과정을 이해하는 중입니다…</translation>
    </message>
</context>
</TS>
