<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>VarTreeWidget</name>
    <message>
        <source>变量名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>变量描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>地址(0x)</source>
        <translation>Address(0x)</translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>代码位置</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>是否指针</source>
        <translation>Pointer</translation>
    </message>
    <message>
        <source>指针偏移</source>
        <translation>Pointer offset</translation>
    </message>
    <message>
        <source>指针偏移链</source>
        <translation>Pointer offsets</translation>
    </message>
    <message>
        <source>bitSize</source>
        <translation>bitSize</translation>
    </message>
    <message>
        <source>bitOffset</source>
        <translation>bitOffset</translation>
    </message>
    <message>
        <source>功能描述</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>读值</source>
        <translation>Read value</translation>
    </message>
    <message>
        <source>添加到自定义</source>
        <translation>Add to custom</translation>
    </message>
    <message>
        <source>复制变量名</source>
        <translation>Copy name</translation>
    </message>
    <message>
        <source>展开全部</source>
        <translation>Expand all</translation>
    </message>
    <message>
        <source>折叠全部</source>
        <translation>Collapse all</translation>
    </message>
    <message>
        <source>微软雅黑</source>
        <translation>Microsoft YaHei</translation>
    </message>
</context>
</TS>
