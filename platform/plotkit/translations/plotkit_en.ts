<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CPlotCsv</name>
    <message>
        <source>写入文件失败: %1</source>
        <translation>Writing the file failed: %1</translation>
    </message>
    <message>
        <source>文件过大(%1字节), 最多可导入%2字节: %3</source>
        <translation>The file is too large (%1 bytes); at most %2 bytes can be imported: %3</translation>
    </message>
    <message>
        <source>无法打开文件: %1 (%2)</source>
        <translation>Cannot open the file: %1 (%2)</translation>
    </message>
    <message>
        <source>文件过大, 最多可导入%1字节: %2</source>
        <translation>The file is too large; at most %1 bytes can be imported: %2</translation>
    </message>
    <message>
        <source>读取文件失败: %1 (%2)</source>
        <translation>Reading the file failed: %1 (%2)</translation>
    </message>
    <message>
        <source>第1行: 不是曲线数据文件的表头(应为 X,曲线名,...)</source>
        <translation>Line 1: not the header of a curve data file (expected X,curve name,...)</translation>
    </message>
    <message>
        <source>第1行: 曲线过多(%1条), 最多可导入%2条</source>
        <translation>Line 1: too many curves (%1); at most %2 can be imported</translation>
    </message>
    <message>
        <source>第1行第%1列: 曲线名为空</source>
        <translation>Line 1, column %1: the curve name is empty</translation>
    </message>
    <message>
        <source>第1行第%1列: 曲线名重复: %2</source>
        <translation>Line 1, column %1: repeated curve name: %2</translation>
    </message>
    <message>
        <source>第%1行: 列数多于表头的%2列</source>
        <translation>Line %1: more cells than the %2 columns of the header</translation>
    </message>
    <message>
        <source>第%1行第1列: X不是有限的数字</source>
        <translation>Line %1, column 1: X is not a finite number</translation>
    </message>
    <message>
        <source>第%1行: X小于上一行的X, 数据须按X升序排列</source>
        <translation>Line %1: X is smaller than on the line before; the rows must be in ascending X</translation>
    </message>
    <message>
        <source>第%1行第%2列: 不是数字</source>
        <translation>Line %1, column %2: not a number</translation>
    </message>
    <message>
        <source>数据点过多, 最多可导入%1个</source>
        <translation>Too many points; at most %1 can be imported</translation>
    </message>
    <message>
        <source>第%1行: 列数(%2)与表头的%3列不符</source>
        <translation>Line %1: %2 cells where the header has %3 columns</translation>
    </message>
</context>
<context>
    <name>CPlotKit</name>
    <message>
        <source>没有要导入的文件</source>
        <translation>No file to import</translation>
    </message>
    <message>
        <source>一次只能导入一个文件</source>
        <translation>Only one file can be imported at a time</translation>
    </message>
    <message>
        <source>只能导入本地的CSV文件: %1</source>
        <translation>Only local CSV files can be imported: %1</translation>
    </message>
    <message>
        <source>导入数据</source>
        <translation>Import data</translation>
    </message>
    <message>
        <source>CSV文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>只能导入CSV文件(*.csv): %1</source>
        <translation>Only CSV files (*.csv) can be imported: %1</translation>
    </message>
    <message>
        <source>导入失败: %1</source>
        <translation>Import failed: %1</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
    <message>
        <source>无法写入文件: %1 (%2)</source>
        <translation>Cannot write the file: %1 (%2)</translation>
    </message>
    <message>
        <source>导出图形</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>PNG图片 (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>无法保存图片: %1</source>
        <translation>Cannot save the picture: %1</translation>
    </message>
    <message>
        <source>ΔX = %1 s</source>
        <translation>ΔX = %1 s</translation>
    </message>
    <message>
        <source>    1/ΔX = %1 Hz</source>
        <translation>    1/ΔX = %1 Hz</translation>
    </message>
    <message>
        <source>ΔX = %1 点</source>
        <translation>ΔX = %1 points</translation>
    </message>
    <message>
        <source>  (%1 s)</source>
        <translation>  (%1 s)</translation>
    </message>
    <message>
        <source>修改颜色</source>
        <translation>Change colour</translation>
    </message>
    <message>
        <source>请选择颜色</source>
        <translation>Choose a colour</translation>
    </message>
    <message>
        <source>隐藏曲线</source>
        <translation>Hide curve</translation>
    </message>
    <message>
        <source>显示曲线</source>
        <translation>Show curve</translation>
    </message>
    <message>
        <source>曲线全览</source>
        <translation>Fit all curves</translation>
    </message>
    <message>
        <source>图形设置</source>
        <translation>Plot settings</translation>
    </message>
    <message>
        <source>测距</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>显示图例</source>
        <translation>Show legend</translation>
    </message>
    <message>
        <source>查看数据</source>
        <translation>Show data</translation>
    </message>
    <message>
        <source>多子图显示</source>
        <translation>Sub-plot per curve</translation>
    </message>
    <message>
        <source>子图列数</source>
        <translation>Sub-plot columns</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
</context>
<context>
    <name>DynTableWidget</name>
    <message>
        <source>曲线</source>
        <translation>Curve</translation>
    </message>
    <message>
        <source>最新值</source>
        <translation>Latest</translation>
    </message>
    <message>
        <source>光标A</source>
        <translation>Cursor A</translation>
    </message>
    <message>
        <source>光标B</source>
        <translation>Cursor B</translation>
    </message>
    <message>
        <source>B-A</source>
        <translation>B-A</translation>
    </message>
</context>
<context>
    <name>GraphsetDlg</name>
    <message>
        <source>图形设置</source>
        <translation>Plot settings</translation>
    </message>
    <message>
        <source>图形参数</source>
        <translation>Plot parameters</translation>
    </message>
    <message>
        <source>可见点数</source>
        <translation>Visible points</translation>
    </message>
    <message>
        <source>X轴</source>
        <translation>X axis</translation>
    </message>
    <message>
        <source>Y轴最小值</source>
        <translation>Y minimum</translation>
    </message>
    <message>
        <source>Y轴最大值</source>
        <translation>Y maximum</translation>
    </message>
    <message>
        <source>自动调整Y轴范围</source>
        <translation>Automatic Y range</translation>
    </message>
    <message>
        <source>线型</source>
        <translation>Line style</translation>
    </message>
    <message>
        <source>点样式</source>
        <translation>Point style</translation>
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
        <source>手动</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>采样点</source>
        <translation>Sample index</translation>
    </message>
    <message>
        <source>时间(s)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>直线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>左阶梯</source>
        <translation>Step left</translation>
    </message>
    <message>
        <source>右阶梯</source>
        <translation>Step right</translation>
    </message>
    <message>
        <source>中阶梯</source>
        <translation>Step centre</translation>
    </message>
    <message>
        <source>脉冲</source>
        <translation>Impulse</translation>
    </message>
    <message>
        <source>点</source>
        <translation>Dot</translation>
    </message>
    <message>
        <source>叉</source>
        <translation>Cross</translation>
    </message>
    <message>
        <source>加号</source>
        <translation>Plus</translation>
    </message>
    <message>
        <source>圆</source>
        <translation>Circle</translation>
    </message>
    <message>
        <source>实心圆</source>
        <translation>Disc</translation>
    </message>
    <message>
        <source>方块</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>菱形</source>
        <translation>Diamond</translation>
    </message>
    <message>
        <source>星形</source>
        <translation>Star</translation>
    </message>
    <message>
        <source>三角</source>
        <translation>Triangle</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Y轴最小值和最大值须为数字, 且最小值小于最大值</source>
        <translation>The Y minimum and maximum must be numbers, the minimum below the maximum</translation>
    </message>
</context>
</TS>
