<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CloudSyncEndpoints</name>
    <message>
        <source>Server error (%1)</source>
        <translation>서버 오류 (%1)</translation>
    </message>
    <message>
        <source>Network error: %1</source>
        <translation>네트워크 오류: %1</translation>
    </message>
    <message>
        <source>The AI chat server didn&apos;t answer. Please try again in a moment.</source>
        <translation>AI 채팅 서버가 응답하지 않았어요. 잠시 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>The agent didn&apos;t answer within 5 minutes. Split the request into smaller ones (e.g. one subject only), or if the site is slow, try again in a moment.</source>
        <translation>에이전트가 5분 내 응답을 주지 못했어요. 요청을 더 작게 쪼개거나(예: 특정 과목만), 사이트가 느리면 잠시 후 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>%1. Please try again in a moment.</source>
        <translation>%1. 잠시 후 다시 시도해 주세요.</translation>
    </message>
</context>
</TS>
