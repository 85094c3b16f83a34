<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>FftAnalysisDlg</name>
    <message>
        <source>FFT频谱分析</source>
        <translation>FFT spectrum analysis</translation>
    </message>
    <message>
        <source>分析参数</source>
        <translation>Analysis parameters</translation>
    </message>
    <message>
        <source>分析区间</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>全部缓存</source>
        <translation>All buffered data</translation>
    </message>
    <message>
        <source>源曲线当前视野</source>
        <translation>Source curve view</translation>
    </message>
    <message>
        <source>指定起止X</source>
        <translation>Given start and end X</translation>
    </message>
    <message>
        <source>时域图当前视野</source>
        <translation>Time plot view</translation>
    </message>
    <message>
        <source>起止X</source>
        <translation>Start/end X</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>FFT点数</source>
        <translation>FFT size</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>采样率</source>
        <translation>Sample rate</translation>
    </message>
    <message>
        <source>手动</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>窗函数</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>去直流</source>
        <translation>Remove DC</translation>
    </message>
    <message>
        <source>频谱dB显示</source>
        <translation>Spectrum in dB</translation>
    </message>
    <message>
        <source>频谱样式</source>
        <translation>Spectrum style</translation>
    </message>
    <message>
        <source>柱图</source>
        <translation>Bars</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curve</translation>
    </message>
    <message>
        <source>重新分析</source>
        <translation>Analyse again</translation>
    </message>
    <message>
        <source>时间/索引（纵轴：幅值）</source>
        <translation>Time/index (vertical: amplitude)</translation>
    </message>
    <message>
        <source>频率(Hz)（纵轴：幅值）</source>
        <translation>Frequency (Hz) (vertical: amplitude)</translation>
    </message>
    <message>
        <source>频域-%1</source>
        <translation>Spectrum-%1</translation>
    </message>
    <message>
        <source>频率(Hz)</source>
        <translation>Frequency (Hz)</translation>
    </message>
    <message>
        <source>幅值</source>
        <translation>Amplitude</translation>
    </message>
    <message>
        <source>dB</source>
        <translation>dB</translation>
    </message>
    <message>
        <source>重新分析 *</source>
        <translation>Analyse again *</translation>
    </message>
    <message>
        <source>自动估算</source>
        <translation>estimated</translation>
    </message>
    <message>
        <source>均匀</source>
        <translation>uniform</translation>
    </message>
    <message>
        <source>不均匀，仅供参考</source>
        <translation>not uniform, for reference only</translation>
    </message>
    <message>
        <source>曲线：%1
原始点数：%2，使用点数：%3，FFT点数：%4，采样率：%5 Hz(%6)，频率分辨率：%7 Hz
窗函数：%8，峰值频率：%9 Hz，峰值幅值：%10，采样间隔：%11，最大偏差：%12%</source>
        <translation>Curve: %1
Samples: %2, used: %3, FFT size: %4, sample rate: %5 Hz (%6), resolution: %7 Hz
Window: %8, peak frequency: %9 Hz, peak amplitude: %10, sample spacing: %11, largest deviation: %12%</translation>
    </message>
    <message>
        <source>时域-%1</source>
        <translation>Time-%1</translation>
    </message>
    <message>
        <source>频率(Hz)（纵轴：幅值dB）</source>
        <translation>Frequency (Hz) (vertical: amplitude dB)</translation>
    </message>
    <message>
        <source>FFT分析至少需要8个采样点</source>
        <translation>FFT analysis needs at least 8 samples</translation>
    </message>
    <message>
        <source>源曲线当前视野不可用</source>
        <translation>The source curve view is not available</translation>
    </message>
    <message>
        <source>分析区间起止X无效</source>
        <translation>The start X of the interval must lie below its end X</translation>
    </message>
    <message>
        <source>当前分析区间内采样点不足8个</source>
        <translation>Fewer than 8 samples in the interval</translation>
    </message>
</context>
<context>
    <name>FiltersetDlg</name>
    <message>
        <source>采样过滤参数设置</source>
        <translation>Sample filter settings</translation>
    </message>
    <message>
        <source>过滤参数</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>参考对象</source>
        <translation>Reference curve</translation>
    </message>
    <message>
        <source>数据保留条件</source>
        <translation>Keep a sample when</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference value</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FrmVarPlot</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>FFT分析至少需要8个采样点</source>
        <translation>FFT analysis needs at least 8 samples</translation>
    </message>
    <message>
        <source>X轴数据不是递增序列，无法估算采样率</source>
        <translation>The X values do not increase; the sample rate cannot be estimated</translation>
    </message>
    <message>
        <source>采样率无效，无法计算频率轴</source>
        <translation>Invalid sample rate; the frequency axis cannot be computed</translation>
    </message>
    <message>
        <source>有效FFT点数不足</source>
        <translation>Too few points for the FFT</translation>
    </message>
    <message>
        <source>Y轴数据含有无效数值（NaN或无穷大）</source>
        <translation>The Y values contain invalid numbers (NaN or infinity)</translation>
    </message>
    <message>
        <source>KISS FFT初始化失败</source>
        <translation>The FFT could not be set up</translation>
    </message>
    <message>
        <source>无窗</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Hann</source>
        <translation>Hann</translation>
    </message>
    <message>
        <source>Hamming</source>
        <translation>Hamming</translation>
    </message>
    <message>
        <source>Blackman</source>
        <translation>Blackman</translation>
    </message>
    <message>
        <source>Flat Top</source>
        <translation>Flat Top</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
</context>
<context>
    <name>ScrollsetDlg</name>
    <message>
        <source>X轴滚动触发参数设置</source>
        <translation>X scroll trigger settings</translation>
    </message>
    <message>
        <source>触发参数</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>触发对象</source>
        <translation>Trigger curve</translation>
    </message>
    <message>
        <source>触发方式</source>
        <translation>Edge</translation>
    </message>
    <message>
        <source>触发值</source>
        <translation>Trigger value</translation>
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
        <source>上升沿</source>
        <translation>Rising</translation>
    </message>
    <message>
        <source>下降沿</source>
        <translation>Falling</translation>
    </message>
    <message>
        <source>双沿</source>
        <translation>Both</translation>
    </message>
</context>
<context>
    <name>VarPlotKit</name>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>未找到可分析的曲线</source>
        <translation>No curve to analyse</translation>
    </message>
    <message>
        <source>曲线数据为空，无法进行FFT频谱分析</source>
        <translation>The curve holds no data; there is nothing to analyse</translation>
    </message>
    <message>
        <source>显示到子图</source>
        <translation>Show in sub-plot</translation>
    </message>
    <message>
        <source>新增子图</source>
        <translation>New sub-plot</translation>
    </message>
    <message>
        <source>子图</source>
        <translation>Sub-plot </translation>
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
        <source>FFT频谱分析</source>
        <translation>FFT spectrum analysis</translation>
    </message>
    <message>
        <source>测距</source>
        <translation>Measure</translation>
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
        <source>Y轴选择</source>
        <translation>Y axis</translation>
    </message>
    <message>
        <source>左Y轴</source>
        <translation>Left Y axis</translation>
    </message>
    <message>
        <source>右Y轴</source>
        <translation>Right Y axis</translation>
    </message>
    <message>
        <source>添加曲线</source>
        <translation>Add curve</translation>
    </message>
    <message>
        <source>删除曲线</source>
        <translation>Delete curve</translation>
    </message>
    <message>
        <source>曲线全览</source>
        <translation>Fit all</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>图形设置</source>
        <translation>Plot settings</translation>
    </message>
    <message>
        <source>X轴滚动</source>
        <translation>X scrolling</translation>
    </message>
    <message>
        <source>定时器滚动</source>
        <translation>Follow newest</translation>
    </message>
    <message>
        <source>触发式滚动</source>
        <translation>On trigger</translation>
    </message>
    <message>
        <source>不滚动</source>
        <translation>No scrolling</translation>
    </message>
    <message>
        <source>采样过滤</source>
        <translation>Sample filter</translation>
    </message>
    <message>
        <source>参考值过滤</source>
        <translation>Reference filter</translation>
    </message>
    <message>
        <source>不过滤</source>
        <translation>No filter</translation>
    </message>
    <message>
        <source>显示图例</source>
        <translation>Show legend</translation>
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
        <source>查看数据</source>
        <translation>Data table</translation>
    </message>
    <message>
        <source>请先选择一条曲线再进行FFT频谱分析</source>
        <translation>Select one curve first, then start the FFT analysis</translation>
    </message>
    <message>
        <source>导入数据</source>
        <translation>Import data</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导出图形</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
    <message>
        <source>删除全部曲线</source>
        <translation>Delete all curves</translation>
    </message>
    <message>
        <source>确认删除全部曲线?</source>
        <translation>Delete all curves?</translation>
    </message>
</context>
</TS>
