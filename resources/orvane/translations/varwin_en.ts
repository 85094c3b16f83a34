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
<context>
    <name>TableVarView</name>
    <message>
        <source>变量描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>当前值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均值</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>量纲</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>计算公式f(x)</source>
        <translation>Formula f(x)</translation>
    </message>
    <message>
        <source>变量名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>显示方式</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>刷新速率(ms)</source>
        <translation>Refresh (ms)</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>写值</source>
        <translation>Write value</translation>
    </message>
    <message>
        <source>修改颜色</source>
        <translation>Change color</translation>
    </message>
    <message>
        <source>修改读取周期</source>
        <translation>Change read interval</translation>
    </message>
    <message>
        <source>修改显示方式</source>
        <translation>Change display type</translation>
    </message>
    <message>
        <source>复制单元格内容</source>
        <translation>Copy cell</translation>
    </message>
    <message>
        <source>显示记录</source>
        <translation>Show history</translation>
    </message>
    <message>
        <source>显示过滤条件</source>
        <translation>Show filter</translation>
    </message>
    <message>
        <source>设置隐藏列</source>
        <translation>Hide columns</translation>
    </message>
    <message>
        <source>添加测点</source>
        <translation>Add point</translation>
    </message>
    <message>
        <source>清空统计</source>
        <translation>Clear statistics</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除全部</source>
        <translation>Delete all</translation>
    </message>
    <message>
        <source>请勾选需要隐藏的列名称</source>
        <translation>Check the columns to hide</translation>
    </message>
    <message>
        <source>列名称</source>
        <translation>Column</translation>
    </message>
    <message>
        <source>是否删除全部变量?</source>
        <translation>Delete all variables?</translation>
    </message>
    <message>
        <source>请选择显示方式</source>
        <translation>Choose the display type</translation>
    </message>
    <message>
        <source>刷新周期</source>
        <translation>Refresh interval</translation>
    </message>
    <message>
        <source>请设置新的刷新周期</source>
        <translation>Enter the new refresh interval</translation>
    </message>
    <message>
        <source>请写入新的值</source>
        <translation>Enter the new value</translation>
    </message>
    <message>
        <source>以下变量写值失败:
</source>
        <translation>Writing these variables failed:
</translation>
    </message>
    <message>
        <source>连接尚未启动</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>写值失败: %1</source>
        <translation>Write failed: %1</translation>
    </message>
</context>
<context>
    <name>VarViewEditors</name>
    <message>
        <source>例: x*5+10</source>
        <translation>e.g. x*5+10</translation>
    </message>
    <message>
        <source>请选择颜色</source>
        <translation>Choose a color</translation>
    </message>
    <message>
        <source>刷新周期</source>
        <translation>Refresh interval</translation>
    </message>
    <message>
        <source>刷新周期必须是%1到%2之间的整数(ms): %3</source>
        <translation>The refresh interval must be a whole number from %1 to %2 (ms): %3</translation>
    </message>
</context>
<context>
    <name>PointSelDlg</name>
    <message>
        <source>选择测点</source>
        <translation>Choose a point</translation>
    </message>
    <message>
        <source>过滤</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>空点</source>
        <translation>No point</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>数据宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>仅支持选择叶子节点.</source>
        <translation>Only leaves can be chosen.</translation>
    </message>
</context>
<context>
    <name>FrmVarReg</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>芯片型号</source>
        <translation>MCU Series</translation>
    </message>
    <message>
        <source>芯片 %1 不是已知的芯片型号，没有寄存器列表</source>
        <translation>Chip %1 is not a known chip; it has no register list</translation>
    </message>
    <message>
        <source>芯片 %1 没有寄存器列表：缺少文件 %2</source>
        <translation>Chip %1 has no register list: the file %2 is missing</translation>
    </message>
    <message>
        <source>芯片 %1 的寄存器描述无法读取：%2</source>
        <translation>The register description of chip %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>未选择芯片型号：选择芯片后这里列出它的寄存器</source>
        <translation>No chip chosen: choose a chip to list its registers here</translation>
    </message>
</context>
<context>
    <name>TreeVarView</name>
    <message>
        <source>显示方式</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>以下变量添加失败，变量名称异常或已添加:
</source>
        <translation>These variables could not be added (bad name, or already shown):
</translation>
    </message>
    <message>
        <source>写值</source>
        <translation>Write value</translation>
    </message>
    <message>
        <source>修改颜色</source>
        <translation>Change color</translation>
    </message>
    <message>
        <source>修改读取周期</source>
        <translation>Change read interval</translation>
    </message>
    <message>
        <source>修改显示方式</source>
        <translation>Change display type</translation>
    </message>
    <message>
        <source>复制单元格内容</source>
        <translation>Copy cell</translation>
    </message>
    <message>
        <source>显示记录</source>
        <translation>Show history</translation>
    </message>
    <message>
        <source>显示过滤条件</source>
        <translation>Show filter</translation>
    </message>
    <message>
        <source>设置隐藏列</source>
        <translation>Hide columns</translation>
    </message>
    <message>
        <source>添加测点</source>
        <translation>Add point</translation>
    </message>
    <message>
        <source>清空统计</source>
        <translation>Clear statistics</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除全部</source>
        <translation>Delete all</translation>
    </message>
    <message>
        <source>请勾选需要隐藏的列名称</source>
        <translation>Check the columns to hide</translation>
    </message>
    <message>
        <source>列名称</source>
        <translation>Column</translation>
    </message>
    <message>
        <source>是否删除全部变量?</source>
        <translation>Delete all variables?</translation>
    </message>
    <message>
        <source>请选择显示方式</source>
        <translation>Choose the display type</translation>
    </message>
    <message>
        <source>刷新周期</source>
        <translation>Refresh interval</translation>
    </message>
    <message>
        <source>请设置新的刷新周期</source>
        <translation>Enter the new refresh interval</translation>
    </message>
    <message>
        <source>请写入新的值</source>
        <translation>Enter the new value</translation>
    </message>
    <message>
        <source>以下变量写值失败:
</source>
        <translation>Writing these variables failed:
</translation>
    </message>
    <message>
        <source>连接尚未启动</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>写值失败: %1</source>
        <translation>Write failed: %1</translation>
    </message>
</context>
<context>
    <name>FrmVarView</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>请输入过滤条件</source>
        <translation>Enter a filter</translation>
    </message>
</context>
<context>
    <name>TableVarWriter</name>
    <message>
        <source>变量描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Lower</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Upper</translation>
    </message>
    <message>
        <source>步长</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>设定值</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>变量名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>添加测点</source>
        <translation>Add point</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除全部</source>
        <translation>Delete all</translation>
    </message>
    <message>
        <source>是否删除全部变量?</source>
        <translation>Delete all variables?</translation>
    </message>
    <message>
        <source>写值失败: %1</source>
        <translation>Write failed: %1</translation>
    </message>
</context>
<context>
    <name>SliderLimits</name>
    <message>
        <source>最小值、最大值和步长须为数字</source>
        <translation>Lower, upper and step must be numbers</translation>
    </message>
    <message>
        <source>最小值须小于最大值</source>
        <translation>The lower limit must be below the upper limit</translation>
    </message>
    <message>
        <source>数值范围过大</source>
        <translation>The range is too large</translation>
    </message>
    <message>
        <source>步长须不小于0.000001</source>
        <translation>The step must be at least 0.000001</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
</context>
<context>
    <name>FrmWriter</name>
    <message>
        <source>数值同步</source>
        <translation>Sync values</translation>
    </message>
    <message>
        <source>刷新当前值</source>
        <translation>Refresh the current values</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>请先启动连接，再同步数据!</source>
        <translation>Connect first, then sync the values!</translation>
    </message>
</context>
<context>
    <name>TableVarMotor</name>
    <message>
        <source>电机参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Lower</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Upper</translation>
    </message>
    <message>
        <source>步长</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>关联变量</source>
        <translation>Linked variable</translation>
    </message>
</context>
<context>
    <name>FrmMotor</name>
    <message>
        <source>电机控制</source>
        <translation>Motor control</translation>
    </message>
    <message>
        <source>参数设置</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>速度反馈</source>
        <translation>Speed feedback</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>功率</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>速度设定</source>
        <translation>Speed set-point</translation>
    </message>
    <message>
        <source>速度设定值</source>
        <translation>Speed set-point</translation>
    </message>
    <message>
        <source>数值同步</source>
        <translation>Sync values</translation>
    </message>
    <message>
        <source>刷新并同步当前值</source>
        <translation>Refresh and sync the current values</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>请先启动连接，再同步数据!</source>
        <translation>Connect first, then sync the values!</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>速度设定</source>
        <translation>Speed set-point</translation>
    </message>
    <message>
        <source>速度反馈</source>
        <translation>Speed feedback</translation>
    </message>
    <message>
        <source>电流设定</source>
        <translation>Current set-point</translation>
    </message>
    <message>
        <source>功率设定</source>
        <translation>Power set-point</translation>
    </message>
    <message>
        <source>电机启停</source>
        <translation>Motor start/stop</translation>
    </message>
</context>
<context>
    <name>MeterGroup</name>
    <message>
        <source>上下方向键可控制加减</source>
        <translation>The arrow keys step the value up and down</translation>
    </message>
</context>
<context>
    <name>MyPanel</name>
    <message>
        <source>请在参数设置页关联变量!
</source>
        <translation>Link a variable on the Parameters page!
</translation>
    </message>
    <message>
        <source>关联变量: [</source>
        <translation>Linked variable: [</translation>
    </message>
    <message>
        <source>向上、向右方向键增加一个步长
</source>
        <translation>Up and Right add one step
</translation>
    </message>
    <message>
        <source>向下、向左方向键减小一个步长</source>
        <translation>Down and Left take one step away</translation>
    </message>
</context>
<context>
    <name>MyImageSwitch</name>
    <message>
        <source>请在参数设置页关联变量!
</source>
        <translation>Link a variable on the Parameters page!
</translation>
    </message>
    <message>
        <source>关联变量: [</source>
        <translation>Linked variable: [</translation>
    </message>
    <message>
        <source>启动/停止电机</source>
        <translation>Start or stop the motor</translation>
    </message>
</context>
<context>
    <name>AddVarsByName</name>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>以下变量添加失败，变量名称异常或已添加:
</source>
        <translation>These variables could not be added (bad name, or already shown):
</translation>
    </message>
</context>
<context>
    <name>CVarFilterBox</name>
    <message>
        <source>过滤条件(支持正则表达式)</source>
        <translation>Filter(Support RegExp)</translation>
    </message>
    <message>
        <source>请输入过滤条件</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>清空过滤</source>
        <translation>Clear Filter</translation>
    </message>
</context>
<context>
    <name>FrmVarMap</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>请选择axf/out/elf/uvproj(x)的路径</source>
        <translation>Path of the axf/out/elf/uvproj(x) file</translation>
    </message>
    <message>
        <source>选择axf/out/elf/uvproj(x)</source>
        <translation>Choose an axf/out/elf/uvproj(x) file</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>请选择axf/out/elf/uvproj(x)。
axf未选择时仅RTT和自定义变量可用。</source>
        <translation>Choose an axf/out/elf/uvproj(x) file.
Without one only RTT and user-defined variables are available.</translation>
    </message>
    <message>
        <source>您选择了不同的模型文件，是否需要新建配置工程?</source>
        <translation>You chose a different model file. Make a new project for it?</translation>
    </message>
    <message>
        <source>选择axf/map/out文件</source>
        <translation>Choose an axf/map/out file</translation>
    </message>
    <message>
        <source>Files (*.axf *.map *.out *.elf)</source>
        <translation>Files (*.axf *.map *.out *.elf)</translation>
    </message>
</context>
<context>
    <name>FrmVarSet</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>TreeVarSet</name>
    <message>
        <source>上移一行</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下移一行</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>增加变量</source>
        <translation>Add variable</translation>
    </message>
    <message>
        <source>删除变量</source>
        <translation>Delete variable</translation>
    </message>
    <message>
        <source>导出变量</source>
        <translation>Export variables</translation>
    </message>
    <message>
        <source>导入变量</source>
        <translation>Import variables</translation>
    </message>
    <message>
        <source>请输入变量名称，不可重复，且输入后不可修改</source>
        <translation>Enter the variable name: it must be unique and cannot be changed afterwards</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>新增变量名重复:</source>
        <translation>The new variable name is already used:</translation>
    </message>
    <message>
        <source>选择导出变量的位置</source>
        <translation>Choose where to export the variables</translation>
    </message>
    <message>
        <source>txt (*.txt)</source>
        <translation>txt (*.txt)</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>导出自定义变量成功: </source>
        <translation>User-defined variables exported: </translation>
    </message>
    <message>
        <source>选择要导入的文件</source>
        <translation>Choose the file to import</translation>
    </message>
    <message>
        <source>txt (*.txt *.&amp;)</source>
        <translation>txt (*.txt *.&amp;)</translation>
    </message>
        <message>
            <source>文件超过 %1 字节, 工程保存不了这么多变量, 未导入: %2</source>
            <translation>The file is larger than %1 bytes, more variables than a project can keep; nothing imported: %2</translation>
        </message>
        <message>
            <source>读取文件失败: %1 (%2)</source>
            <translation>Reading the file failed: %1 (%2)</translation>
        </message>
        <message>
            <source>导入后将有 %1 个自定义变量, 超过工程可保存的 %2 个, 未导入: %3</source>
            <translation>The import would make %1 custom variables, more than the %2 a project can keep; nothing imported: %3</translation>
        </message>
        <message>
            <source>导入自定义变量失败: </source>
            <translation>Importing custom variables failed: </translation>
        </message>
        <message>
            <source>导入后工程将无法保存(%1), 未导入: %2</source>
            <translation>The project could not be saved with these variables (%1); not imported: %2</translation>
        </message>
        <message>
            <source>导出自定义变量失败: %1</source>
            <translation>Exporting the custom variables failed: %1</translation>
        </message>
</context>
<context>
    <name>svdform</name>
    <message>
        <source>链路打开失败</source>
        <translation>The link could not be opened</translation>
    </message>
</context>
</TS>
