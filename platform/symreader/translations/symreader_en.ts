<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>SymReader</name>
    <message>
        <source>文件不存在: %1</source>
        <translation>File not found: %1</translation>
    </message>
    <message>
        <source>无法打开文件: %1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>无法读取文件: %1 (%2)</source>
        <translation>Cannot read the file: %1 (%2)</translation>
    </message>
    <message>
        <source>不是ELF文件: %1</source>
        <translation>Not an ELF file: %1</translation>
    </message>
    <message>
        <source>不是GNU ld或armlink的链接映射文件: %1</source>
        <translation>Not a GNU ld or armlink linker map: %1</translation>
    </message>
    <message>
        <source>不是有效的ELF文件: %1</source>
        <translation>Not a valid ELF file: %1</translation>
    </message>
    <message>
        <source>文件不完整(已被截断): %1</source>
        <translation>The file is incomplete (truncated): %1</translation>
    </message>
    <message>
        <source>目标文件尚未链接, 变量还没有地址: %1</source>
        <translation>The object file is not linked yet, so its variables have no addresses: %1</translation>
    </message>
    <message>
        <source>文件中没有调试信息(DWARF), 请用-g重新编译: %1</source>
        <translation>The file has no debug information (DWARF); build it again with -g: %1</translation>
    </message>
    <message>
        <source>无法读取调试信息: %1 (%2)</source>
        <translation>Cannot read the debug information: %1 (%2)</translation>
    </message>
</context>
</TS>
