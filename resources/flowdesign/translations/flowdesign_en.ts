<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
    <context>
        <name>FlowDesignForm</name>
        <message>
            <source>序列化控制流程编辑</source>
            <translation>Sequence Ticket Editor</translation>
        </message>
        <message>
            <source>操作流程信息</source>
            <translation>Ticket Information</translation>
        </message>
        <message>
            <source>流程名称</source>
            <translation>Ticket Name</translation>
        </message>
        <message>
            <source>所属模块</source>
            <translation>Application</translation>
        </message>
        <message>
            <source>流程描述</source>
            <translation>Description</translation>
        </message>
        <message>
            <source>创建时间</source>
            <translation>Created</translation>
        </message>
        <message>
            <source>修改时间</source>
            <translation>Modified</translation>
        </message>
        <message>
            <source>保存</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>关闭</source>
            <translation>Close</translation>
        </message>
        <message>
            <source>流程列表</source>
            <translation>Tickets</translation>
        </message>
        <message>
            <source>步骤号</source>
            <translation>Step</translation>
        </message>
        <message>
            <source>描述</source>
            <translation>Description</translation>
        </message>
        <message>
            <source>执行条件</source>
            <translation>Condition</translation>
        </message>
        <message>
            <source>动作类型</source>
            <translation>Action Type</translation>
        </message>
        <message>
            <source>动作对象</source>
            <translation>Action Object</translation>
        </message>
        <message>
            <source>超时时间(s)</source>
            <translation>Timeout (s)</translation>
        </message>
        <message>
            <source>执行后延时(s)</source>
            <translation>Delay After (s)</translation>
        </message>
        <message>
            <source>新建流程</source>
            <translation>New Ticket</translation>
        </message>
        <message>
            <source>删除流程</source>
            <translation>Delete Ticket</translation>
        </message>
        <message>
            <source>复制流程</source>
            <translation>Copy Ticket</translation>
        </message>
        <message>
            <source>保存流程</source>
            <translation>Save Ticket</translation>
        </message>
        <message>
            <source>新建序列化流程</source>
            <translation>New Sequence Ticket</translation>
        </message>
        <message>
            <source>请输入流程名称:</source>
            <translation>Enter the ticket name:</translation>
        </message>
        <message>
            <source>创建失败</source>
            <translation>Creation Failed</translation>
        </message>
        <message>
            <source>序列化控制流程名称已存在!</source>
            <translation>A ticket with this name already exists!</translation>
        </message>
        <message>
            <source>流程名称不能包含"/"、"\"或".."!</source>
            <translation>A ticket name must not contain "/", "\" or ".."!</translation>
        </message>
        <message>
            <source>副本</source>
            <translation> Copy</translation>
        </message>
        <message>
            <source>删除</source>
            <translation>Delete</translation>
        </message>
        <message>
            <source>此操作会将该流程文件也删除，是否继续?</source>
            <translation>This also deletes the ticket file. Continue?</translation>
        </message>
        <message>
            <source>删除流程文件失败: %1</source>
            <translation>Could not delete the ticket file: %1</translation>
        </message>
        <message>
            <source>新建步骤</source>
            <translation>New Step</translation>
        </message>
        <message>
            <source>提示</source>
            <translation>Notice</translation>
        </message>
        <message>
            <source>请先创建或选择序列化流程，再添加步骤!</source>
            <translation>Create or select a ticket before adding steps!</translation>
        </message>
        <message>
            <source>删除步骤</source>
            <translation>Delete Step</translation>
        </message>
        <message>
            <source>步骤%1</source>
            <translation>Step %1</translation>
        </message>
        <message>
            <source>保存%1组操作流程.</source>
            <translation>Saved %1 ticket(s).</translation>
        </message>
        <message>
            <source>流程名称&quot;%1&quot;与文件&quot;%2.ticket&quot;不符，且&quot;%1.ticket&quot;已存在，未覆盖</source>
            <translation>Ticket name &quot;%1&quot; does not match its file &quot;%2.ticket&quot;, and &quot;%1.ticket&quot; exists already; it was not overwritten</translation>
        </message>
        <message>
            <source>以下流程保存失败:
%1</source>
            <translation>These tickets could not be saved:
%1</translation>
        </message>
        <message>
            <source>保存成功</source>
            <translation>Saved successfully</translation>
        </message>
        <message>
            <source>有改动尚未保存，是否立即保存?</source>
            <translation>There are unsaved changes. Save them now?</translation>
        </message>
    </context>
</TS>
