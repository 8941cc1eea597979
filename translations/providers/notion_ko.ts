<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>NotionController</name>
    <message>
        <source>Connect Notion in Settings first.</source>
        <translation>설정에서 Notion을 먼저 연결해 주세요.</translation>
    </message>
    <message>
        <source>Notion check failed: </source>
        <translation>Notion 변경사항 확인 중 오류가 났어요: </translation>
    </message>
    <message>
        <source>No recent Notion changes found.</source>
        <translation>Notion에서 새 변경사항을 찾지 못했어요.</translation>
    </message>
    <message>
        <source>**New Notion changes**</source>
        <translation>**새 Notion 변경사항**</translation>
    </message>
    <message>
        <source>**Recent Notion changes**</source>
        <translation>**최근 Notion 변경사항**</translation>
    </message>
    <message>
        <source>Connect your Notion Integration Token in Settings first.</source>
        <translation>설정에서 Notion 통합 토큰을 먼저 연결해 주세요.</translation>
    </message>
    <message>
        <source>No matches. Make sure the integration is shared with the target pages/databases.</source>
        <translation>결과가 없습니다. Integration이 해당 페이지/DB에 공유되어 있는지 확인하세요.</translation>
    </message>
    <message>
        <source>No editable Notion page found. Make sure the page is shared with Zarvo.</source>
        <translation>수정할 Notion 페이지를 찾지 못했어요. 페이지가 Zarvo 통합에 공유되어 있는지 확인해 주세요.</translation>
    </message>
    <message>
        <source>Failed to update Notion. Check that the integration has edit/insert permissions.</source>
        <translation>Notion 페이지 수정에 실패했어요. Integration 권한에 콘텐츠 생성/편집 권한이 있는지 확인해 주세요.</translation>
    </message>
    <message>
        <source>Token received but Notion API verification failed.</source>
        <translation>토큰은 받았지만 Notion API 검증에 실패했어요.</translation>
    </message>
    <message>
        <source>Timed out. Please complete the consent and try again.</source>
        <translation>시간 초과 — 브라우저에서 동의를 완료한 뒤 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>Connection failed.</source>
        <translation>연결에 실패했어요.</translation>
    </message>
    <message>
        <source>Searching Notion for &quot;%1&quot;…</source>
        <translation>Notion에서 &quot;%1&quot; 검색 중…</translation>
    </message>
    <message>
        <source>**%1 Notion results:**</source>
        <translation>**Notion 검색 결과 %1건:**</translation>
    </message>
    <message>
        <source>**Page summary**</source>
        <translation>**페이지 요약**</translation>
    </message>
    <message>
        <source>Finding &quot;%1&quot; in Notion and appending content…</source>
        <translation>Notion에서 &quot;%1&quot; 페이지를 찾아 내용을 추가하는 중…</translation>
    </message>
    <message>
        <source>Appended content to **%1**.
</source>
        <translation>Notion 페이지 **%1** 하단에 내용을 추가했어요.
</translation>
    </message>
</context>
</TS>
