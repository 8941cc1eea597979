<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>MailController</name>
    <message>
        <source>📧 Reading and summarizing your emails…</source>
        <translation>📧 이메일 본문을 읽고 요약 중이에요…</translation>
    </message>
    <message>
        <source>Your inbox is empty.</source>
        <translation>받은 편지함이 비어있습니다.</translation>
    </message>
    <message>
        <source>These are the recent emails in the inbox. Summarise each in 1–2 sentences. Highlight any deadlines, requests, or actions with a star (*). Keep marketing emails to one short line. Ignore signatures and tracking links.</source>
        <translation>다음은 받은 편지함의 최근 이메일 본문입니다. 각 메일을 1~2문장으로 요약해 주세요. 일정/마감/요청사항이 있으면 별표(*)로 강조하고, 프로모션/광고는 한 줄로만 정리합니다. 필요 없는 서명·tracking 링크는 무시하세요.</translation>
    </message>
    <message>
        <source>_(Could not summarise bodies; showing subjects only)_</source>
        <translation>_(본문 요약 중 오류가 발생해 제목만 표시했어요)_</translation>
    </message>
    <message>
        <source>**Summary**</source>
        <translation>**요약**</translation>
    </message>
    <message>
        <source>**%1 recent emails:**</source>
        <translation>**최근 이메일 %1통:**</translation>
    </message>
    <message>
        <source>From: </source>
        <translation>보낸 사람: </translation>
    </message>
    <message>
        <source>📧 Email sent: &quot;%1&quot; → %2</source>
        <translation>📧 이메일 전송 완료: &quot;%1&quot; → %2</translation>
    </message>
    <message>
        <source>❌ Couldn&apos;t send the email</source>
        <translation>❌ 이메일 전송 실패</translation>
    </message>
</context>
</TS>
