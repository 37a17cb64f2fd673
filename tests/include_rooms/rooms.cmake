# The rooms of the small tree beside this file, each fault of an include in it once.
set(include_roots common app)
room(common FOLDER common FILES shared)
room(app.low FOLDER app FILES low gone MAY common)
room(app.high FOLDER app FILES high MAY app.low)
room(app.posix FOLDER app/posix FILES * MAY app.high)
