<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CycleController</name>
    <message>
        <source>[Cycle] &quot;%1&quot; running on the server...</source>
        <translation>[사이클] &quot;%1&quot; 서버에서 실행 중...</translation>
    </message>
    <message>
        <source>Done (no details)</source>
        <translation>실행 완료 (상세 내용 없음)</translation>
    </message>
    <message>
        <source>The server run failed</source>
        <translation>서버 실행 실패</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>오류: </translation>
    </message>
    <message>
        <source>Tell me what to run regularly. (e.g. &quot;Make a cycle that searches the news every morning&quot;)</source>
        <translation>어떤 작업을 주기적으로 실행할지 알려주세요. (예: &quot;매일 아침 뉴스 검색을 사이클로 등록해줘&quot;)</translation>
    </message>
    <message>
        <source>🔄 Added &quot;%1&quot; as a recurring cycle (%2).</source>
        <translation>🔄 &quot;%1&quot; 을(를) 주기적 사이클(%2)로 등록했어요.</translation>
    </message>
</context>
</TS>
