<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CaptureController</name>
    <message>
        <source>Couldn&apos;t analyze the image.</source>
        <translation>이미지를 분석하지 못했어요.</translation>
    </message>
    <message>
        <source>AI is analyzing the image...</source>
        <translation>이미지를 AI가 분석하고 있어요...</translation>
    </message>
    <message>
        <source>Image analysis failed</source>
        <translation>이미지 분석에 실패했어요</translation>
    </message>
    <message>
        <source>Image analyzed but no task/event info found.</source>
        <translation>이미지를 분석했지만 일정/할일 정보를 찾지 못했어요.</translation>
    </message>
    <message>
        <source>No tasks or events found in the image</source>
        <translation>이미지에서 일정/할일을 찾지 못했어요</translation>
    </message>
    <message>
        <source>Image analysis failed. Please try again.</source>
        <translation>이미지 분석에 실패했어요. 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>%1 event(s) added to Google Calendar!</source>
        <translation>%1개 구글 캘린더에 자동 등록!</translation>
    </message>
    <message>
        <source>Image analysis complete!
%1 task(s) auto-added</source>
        <translation>이미지 분석 완료!
%1개 일정/할일을 자동으로 추가했어요</translation>
    </message>
    <message>
        <source>%1 task(s) auto-added!</source>
        <translation>%1개 일정 자동 추가 완료!</translation>
    </message>
    <message>
        <source>Running the command...</source>
        <translation>명령을 실행하고 있어요...</translation>
    </message>
    <message>
        <source>%1 event(s) saved to Google Calendar!</source>
        <translation>%1개 일정 구글 캘린더에 저장 완료!</translation>
    </message>
    <message>
        <source>Added all %1 event(s) from the screenshot to Google Calendar!</source>
        <translation>스크린샷의 모든 일정(%1개)을 구글 캘린더에 등록했어요!</translation>
    </message>
    <message>
        <source>Sending to Notion...</source>
        <translation>노션 전송 중...</translation>
    </message>
    <message>
        <source>Sent to Notion</source>
        <translation>노션 전송 요청 완료</translation>
    </message>
    <message>
        <source>🤖 Starting the agent with the screenshot&apos;s contents:
</source>
        <translation>🤖 스크린샷 내용으로 에이전트를 시작합니다:
</translation>
    </message>
    <message>
        <source>Agent started!</source>
        <translation>에이전트 시작!</translation>
    </message>
    <message>
        <source>Unknown command</source>
        <translation>알 수 없는 명령</translation>
    </message>
    <message>
        <source>This image was already added</source>
        <translation>이미 추가한 이미지예요</translation>
    </message>
</context>
</TS>
