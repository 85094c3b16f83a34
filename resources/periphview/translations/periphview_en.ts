<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>从列表删除</source>
        <translation>Delete from list</translation>
    </message>
    <message>
        <source>刷新时间: </source>
        <translation>Refresh Time: </translation>
    </message>
    <message>
        <source>增加到写值列表</source>
        <translation>Add to write list</translation>
    </message>
    <message>
        <source>解析xml文件 %1 失败, err=%2, line=%3, column=%4</source>
        <translation>Analyze xml file %1 failed, err=%2, line=%3, column=%4</translation>
    </message>
    <message>
        <source>DecValue</source>
        <translation>DecValue</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Periph</source>
        <translation>Periph</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>Addr</source>
        <translation>Addr</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>BitRange</source>
        <translation>BitRange</translation>
    </message>
    <message>
        <source>HexValue</source>
        <translation>HexValue</translation>
    </message>
    <message>
        <source>BitValue</source>
        <translation>BitValue</translation>
    </message>
    <message>
        <source>Enum</source>
        <translation>Enum</translation>
    </message>
</context>
<context>
    <name>svdform</name>
    <message>
        <source> 自动刷新(ms)</source>
        <translation> Auto Refresh(ms)</translation>
    </message>
    <message>
        <source>全不选</source>
        <translation>Deselect All</translation>
    </message>
    <message>
        <source>写值操作</source>
        <translation>Write Options</translation>
    </message>
    <message>
        <source>写寄存器</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>写寄存器失败!</source>
        <translation>Write register failed!</translation>
    </message>
    <message>
        <source>写寄存器成功!</source>
        <translation>Write register success!</translation>
    </message>
    <message>
        <source>刷新时间: 00:00:00.000</source>
        <translation>Refresh Time: 00:00:00.000</translation>
    </message>
    <message>
        <source>寄存器全选</source>
        <translation>Select All Registers</translation>
    </message>
    <message>
        <source>寄存器读写</source>
        <translation>SVD Register Read/Write</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export Data</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Tips</translation>
    </message>
    <message>
        <source>读值操作</source>
        <translation>Read Options</translation>
    </message>
    <message>
        <source>读寄存器</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>写值列表第 %1 行 (%2) 的地址或数值无法解析，未写入任何寄存器。</source>
        <translation>Row %1 (%2) of the write list has an address or value that cannot be read; no register was written.</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>100</source>
        <translation>100</translation>
    </message>
    <message>
        <source>选择导出文件位置</source>
        <translation>Choose where to export</translation>
    </message>
    <message>
        <source>导出失败</source>
        <translation>Export failed</translation>
    </message>
    <message>
        <source>寄存器列表为空，请确认型号选择是否正确!</source>
        <translation>The register list is empty; check that the right chip is chosen!</translation>
    </message>
    <message>
        <source>导出成功</source>
        <translation>Exported</translation>
    </message>
    <message>
        <source>已导出寄存器数据文件:</source>
        <translation>Register data exported to:</translation>
    </message>
    <message>
        <source>导出文件失败，权限不足。请更换有写入权限的导出位置。</source>
        <translation>Writing the export file failed: no permission. Choose a place you may write to.</translation>
    </message>
    <message>
        <source>请至少选中一个寄存器!</source>
        <translation>Select at least one register!</translation>
    </message>
    <message>
        <source>导出文件失败: %1</source>
        <translation>Export failed: %1</translation>
    </message>
</context>
<context>
    <name>CSvdParser</name>
    <message>
        <source>%1 第 %2 行: %3</source>
        <translation>%1 line %2: %3</translation>
    </message>
    <message>
        <source>%1: 加入%2后寄存器、位域或枚举值总数将超过上限 (%3, %4, %5)，已跳过</source>
        <translation>%1: adding %2 would take the totals of registers, fields or enumerated values past their limits (%3, %4, %5); left out</translation>
    </message>
    <message>
        <source>%1 个数组元素</source>
        <translation>%1 array elements</translation>
    </message>
    <message>
        <source>寄存器</source>
        <translation>the register</translation>
    </message>
    <message>
        <source>位域</source>
        <translation>the field</translation>
    </message>
    <message>
        <source>枚举值</source>
        <translation>the enumerated value</translation>
    </message>
    <message>
        <source>从 %1 派生的寄存器</source>
        <translation>the registers derived from %1</translation>
    </message>
    <message>
        <source>&lt;%1&gt; 没有名称 (%2)，已跳过</source>
        <translation>&lt;%1&gt; has no name (%2), left out</translation>
    </message>
    <message>
        <source>&lt;%1&gt; 没有名称，已跳过</source>
        <translation>&lt;%1&gt; has no name, left out</translation>
    </message>
    <message>
        <source>&lt;%1&gt; 的位范围超出 0..%2 (%3)，已跳过</source>
        <translation>the bit range of &lt;%1&gt; lies outside 0..%2 (%3), left out</translation>
    </message>
    <message>
        <source>&lt;%1&gt; 的值 &quot;%2&quot; 不是有效数字</source>
        <translation>the value &quot;%2&quot; of &lt;%1&gt; is not a valid number</translation>
    </message>
    <message>
        <source>&lt;%1&gt; 缺少 &lt;%2&gt; (%3)，已跳过</source>
        <translation>&lt;%1&gt; lacks &lt;%2&gt; (%3), left out</translation>
    </message>
    <message>
        <source>&lt;%1&gt; 缺少位范围 (%2)，已跳过</source>
        <translation>&lt;%1&gt; has no bit range (%2), left out</translation>
    </message>
    <message>
        <source>&lt;bitRange&gt; 的值 &quot;%1&quot; 无效 (%2)，已跳过</source>
        <translation>the value &quot;%1&quot; of &lt;bitRange&gt; is invalid (%2), left out</translation>
    </message>
    <message>
        <source>&lt;device&gt; 没有名称</source>
        <translation>&lt;device&gt; has no name</translation>
    </message>
    <message>
        <source>&lt;dim&gt; %1 超过上限 %2 (%3)，已跳过</source>
        <translation>&lt;dim&gt; %1 exceeds the limit %2 (%3), left out</translation>
    </message>
    <message>
        <source>&lt;dimIndex&gt; &quot;%1&quot; 无法解析 (%2)，以序号代替</source>
        <translation>&lt;dimIndex&gt; &quot;%1&quot; cannot be read (%2), index numbers used instead</translation>
    </message>
    <message>
        <source>&lt;value&gt; 的值 &quot;%1&quot; 不是有效数字 (%2)，已跳过</source>
        <translation>the value &quot;%1&quot; of &lt;value&gt; is not a valid number (%2), left out</translation>
    </message>
    <message>
        <source>另有 %1 处问题未列出</source>
        <translation>%1 more problems not listed</translation>
    </message>
    <message>
        <source>外设 %1 的 derivedFrom &quot;%2&quot; 找不到</source>
        <translation>derivedFrom &quot;%2&quot; of peripheral %1 not found</translation>
    </message>
    <message>
        <source>外设 %1 的 derivedFrom 形成循环: %2</source>
        <translation>derivedFrom of peripheral %1 forms a loop: %2</translation>
    </message>
    <message>
        <source>文件 %1 太大</source>
        <translation>File %1 is too large</translation>
    </message>
    <message>
        <source>无法打开文件 %1: %2</source>
        <translation>Cannot open file %1: %2</translation>
    </message>
    <message>
        <source>，已跳过</source>
        <translation>, left out</translation>
    </message>
</context>
<context>
    <name>CXmlScanner</name>
    <message>
        <source>CDATA 段没有结束</source>
        <translation>CDATA section not closed</translation>
    </message>
    <message>
        <source>DOCTYPE 位置错误</source>
        <translation>DOCTYPE in the wrong place</translation>
    </message>
    <message>
        <source>DOCTYPE 没有结束</source>
        <translation>DOCTYPE not closed</translation>
    </message>
    <message>
        <source>不支持的编码 %1</source>
        <translation>Unsupported encoding %1</translation>
    </message>
    <message>
        <source>处理指令没有结束</source>
        <translation>Processing instruction not closed</translation>
    </message>
    <message>
        <source>多余的结束标记</source>
        <translation>Unexpected end tag</translation>
    </message>
    <message>
        <source>属性值中有 '&lt;'</source>
        <translation>'&lt;' in an attribute value</translation>
    </message>
    <message>
        <source>属性值没有结束</source>
        <translation>Attribute value not closed</translation>
    </message>
    <message>
        <source>文档在元素 &lt;%1&gt; 结束之前结束</source>
        <translation>Document ends before element &lt;%1&gt; ends</translation>
    </message>
    <message>
        <source>文档意外结束</source>
        <translation>Unexpected end of document</translation>
    </message>
    <message>
        <source>文档有多个根元素</source>
        <translation>Document has more than one root element</translation>
    </message>
    <message>
        <source>文档没有根元素</source>
        <translation>Document has no root element</translation>
    </message>
    <message>
        <source>无效的元素名</source>
        <translation>Invalid element name</translation>
    </message>
    <message>
        <source>无效的字符引用 &amp;%1;</source>
        <translation>Invalid character reference &amp;%1;</translation>
    </message>
    <message>
        <source>无效的实体引用</source>
        <translation>Invalid entity reference</translation>
    </message>
    <message>
        <source>无效的属性</source>
        <translation>Invalid attribute</translation>
    </message>
    <message>
        <source>无效的标记</source>
        <translation>Invalid markup</translation>
    </message>
    <message>
        <source>未知的实体引用 &amp;%1;</source>
        <translation>Unknown entity reference &amp;%1;</translation>
    </message>
    <message>
        <source>根元素之外有文本</source>
        <translation>Text outside the root element</translation>
    </message>
    <message>
        <source>注释没有结束</source>
        <translation>Comment not closed</translation>
    </message>
    <message>
        <source>结束标记 &lt;/%1&gt; 与 &lt;%2&gt; 不匹配</source>
        <translation>End tag &lt;/%1&gt; does not match &lt;%2&gt;</translation>
    </message>
    <message>
        <source>结束标记没有结束</source>
        <translation>End tag not closed</translation>
    </message>
    <message>
        <source>起始标记没有结束</source>
        <translation>Start tag not closed</translation>
    </message>
</context>
</TS>
